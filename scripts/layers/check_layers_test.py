#!/usr/bin/env python3
"""The layer check on small source trees of its own, each with one fault or none."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
import check_layers  # noqa: E402

# A tree that keeps every rule: a library on another, the application on a library, a test of a
# lower folder using the testing/ folder above it, and a test including gtest.
CLEAN = {
    "libs/base/utf8.hpp": "",
    "libs/sstv/error.hpp": "",
    "libs/sstv/image/mode.hpp": '#include "base/utf8.hpp"\n',
    "libs/sstv/image/mode_test.cpp": '#include "sstv/image/mode.hpp"\n#include "sstv/testing/scene.hpp"\n'
    "#include <gtest/gtest.h>\n",
    "libs/sstv/testing/scene.hpp": '#include "sstv/image/mode.hpp"\n',
    "libs/sstv/tx/image.hpp": '#include "sstv/image/mode.hpp"\n#include <vector>\n',
    "apps/sstv/values/identity.hpp": '#include "base/utf8.hpp"\n',
    "apps/sstv/app/app.hpp": '#include "values/identity.hpp"\n#include "sstv/tx/image.hpp"\n',
    "apps/sstv/ui/view/main_view.cpp": '#include "ui/side/side_panel.hpp"\n#include "app/app.hpp"\n',
    "apps/sstv/ui/side/side_panel.hpp": '#include "ui/widgets/button.hpp"\n',
    "apps/sstv/ui/widgets/button.hpp": "",
    "apps/sstv/main.cpp": '#include "app/app.hpp"\n',
}


def faults_of(files):
    with tempfile.TemporaryDirectory() as root:
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as file:
                file.write(text)
        return check_layers.check(root)


class CheckLayers(unittest.TestCase):
    def test_a_tree_that_keeps_the_order_passes(self):
        self.assertEqual(faults_of(CLEAN), [])

    def test_each_fault_is_named(self):
        cases = [
            ("a library on the application", {"libs/base/x.hpp": '#include "app/app.hpp"\n'},
             "libs/base/x.hpp: includes app/app.hpp, but base does not build on apps/sstv"),
            ("a library on one above it", {"libs/base/x.hpp": '#include "sstv/error.hpp"\n'},
             "libs/base/x.hpp: includes sstv/error.hpp, but base does not build on sstv"),
            ("an application folder on one above it",
             {"apps/sstv/values/x_test.cpp": '#include "app/app.hpp"\n'},
             "apps/sstv/values/x_test.cpp: includes app/app.hpp, but values does not build on app"),
            ("a ui folder on one above it",
             {"apps/sstv/ui/widgets/x.cpp": '#include "ui/side/side_panel.hpp"\n'},
             "apps/sstv/ui/widgets/x.cpp: includes ui/side/side_panel.hpp, "
             "but widgets does not build on side"),
            ("sibling folders on each other", {"libs/sstv/image/x.hpp": '#include "sstv/tx/image.hpp"\n'},
             "folder cycle in sstv: image <-> tx (libs/sstv/image/x.hpp -> sstv/tx/image.hpp; "
             "libs/sstv/tx/image.hpp -> sstv/image/mode.hpp)"),
            ("a folder and its own parent", {"libs/sstv/error.hpp": '#include "sstv/image/mode.hpp"\n',
                                             "libs/sstv/image/y.hpp": '#include "sstv/error.hpp"\n'},
             "folder cycle in sstv: . <-> image (libs/sstv/error.hpp -> sstv/image/mode.hpp; "
             "libs/sstv/image/y.hpp -> sstv/error.hpp)"),
            ("the program on a testing header",
             {"libs/sstv/tx/x.cpp": '#include "sstv/testing/scene.hpp"\n'},
             "libs/sstv/tx/x.cpp: includes sstv/testing/scene.hpp, which only tests may"),
            ("the program on gtest", {"apps/sstv/app/x.hpp": "#include <gtest/gtest.h>\n"},
             "apps/sstv/app/x.hpp: includes gtest/gtest.h, which only tests may"),
            ("a file that is none of ours", {"libs/sstv/x.cpp": '#include "sstv/gone.hpp"\n'},
             'libs/sstv/x.cpp: includes "sstv/gone.hpp", which is none of ours under libs or apps/sstv'),
            ("a folder the table leaves out",
             {"apps/sstv/extra/x.cpp": '#include "app/app.hpp"\n'},
             "apps/sstv/extra/x.cpp: folder extra of apps/sstv is not in the layer table"),
        ]
        for name, change, fault in cases:
            with self.subTest(name):
                self.assertEqual(faults_of(CLEAN | change), [fault])

    def test_every_table_orders_its_folders_without_a_cycle(self):
        for level, table in check_layers.LAYERS.items():
            for folder in table:
                with self.subTest(level=level, folder=folder):
                    self.assertNotIn(folder, check_layers.reach(table, folder))


if __name__ == "__main__":
    unittest.main()
