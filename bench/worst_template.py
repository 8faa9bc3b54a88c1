#!/usr/bin/python3
"""Writes the costliest template the composition bounds let through, for bench/compose_frame.

Every bound is met at its edge: 64 layers, of which two text layers of 512 characters each (1,024
together) from a dozen scripts, so that the text is shaped with many fallback fonts, with the font
size that lets their em squares cover twice the frame, an outline of a quarter of the font size
and a 64-stop gradient; the other 62 layers are fifteen nested, turned groups around 47 rectangles
ten frame sides wide with 64-stop radial gradients, rounded corners and strokes as wide as the
reach allows. The text layers come last, so that they are drawn over the rest.

    bench/worst_template.py > worst.kdl
"""

import random

SCRIPTS = [0x4E00, 0x3042, 0x0627, 0x05D0, 0x0E01, 0x0915, 0x10A0, 0x1200, 0x13A0, 0xAC00, 0x0410, 0x0391,
           0x2600, 0xA000]


def stops(rng, count, alpha):
    return "\n".join(f'        stop offset={i / (count - 1):.6f} color="#{rng.randrange(1 << 24):06x}{alpha}"'
                     for i in range(count))


def rectangle(rng):
    return f"""rect {{
    fill gradient=radial {{
{stops(rng, 64, "80")}
    }}
    stroke color="#ff000080" width=(fw)1000
    position x=(fw)-450 y=(fh)-450 rotate=33
    size width=(fw)1000 height=(fh)1000 radius=(fw)500
}}"""


def text(rng, row):
    characters = "".join(chr(rng.choice(SCRIPTS) + rng.randrange(40)) for _ in range(512))
    # 1,024 em squares of (fh)4.9 cover just under twice the frame, on 320 × 256 and on 800 × 616.
    return f"""text "{characters}" {{
    font family="DejaVu Sans" size=(fh)4.9 weight=700
    fill gradient=linear angle=30 {{
{stops(rng, 64, "")}
    }}
    stroke color="#000000" width=(em)0.25
    position x=(fw)1 y=(fh){10 + 40 * row} rotate=3
}}"""


def main():
    rng = random.Random(7)
    nested = "\n".join(rectangle(rng) for _ in range(47))
    for _ in range(15):
        nested = f"group {{\n    position x=(fw)1 y=(fh)1 rotate=1\n{nested}\n}}"
    print(nested)
    print(text(rng, 0))
    print(text(rng, 1))


if __name__ == "__main__":
    main()
