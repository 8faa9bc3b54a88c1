/*
 * Drives the QSO section through a real App in a test window and checks both the texts and
 * `compose.generation`, which shows how many compositions an input caused. Texts assigned straight
 * to the App do not move that counter, so the tests can prepare a state and then count only what
 * the section's own actions do.
 */
#include "ui/side/qso_section.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/testing/library_files.hpp"
#include "ui/testing/app_window.hpp"

namespace tessaron::app {
namespace {

struct QsoSectionTest : ::testing::Test {
    void SetUp() override {
        testing::write_library_files(harness, {"card.kdl"}, {"sky.png"});
        app = harness.start();
        window.emplace(*app, show_qso_section);
        window->frames();
    }
    // Reads ImGui's internal edit buffer, not the App's text, so a test can tell what the user
    // sees while typing. The state's ID must match the active item, since the buffer outlives the
    // field it last served.
    std::string active_field_text() const {
        const ImGuiContext& kit = *ImGui::GetCurrentContext();
        return kit.ActiveId != 0 && kit.InputTextState.ID == kit.ActiveId
                   ? std::string(kit.InputTextState.TextA.Data)
                   : std::string("(no active field)");
    }

    // Members are destroyed in reverse order: the window first, then the App it was given, and the
    // harness last.
    testing::AppHarness harness;
    std::unique_ptr<App> app;
    std::optional<testing::AppWindow> window;
};

TEST_F(QsoSectionTest, ACallSignTypedInLowerCaseShowsInUpperCaseWhileTyping) {
    ASSERT_TRUE(window->click("qso-call"));
    const std::uint64_t generation = app->compose.generation;
    window->type("ja1abc");
    EXPECT_EQ(active_field_text(), "JA1ABC");
    EXPECT_EQ(app->contact_callsign, "JA1ABC");
    EXPECT_EQ(app->compose.generation, generation + 1);
    window->type("/p");
    EXPECT_EQ(active_field_text(), "JA1ABC/P");
    EXPECT_EQ(app->compose.generation, generation + 2);
    window->type("X");  // already upper case: still one composition for the change
    EXPECT_EQ(app->contact_callsign, "JA1ABC/PX");
    EXPECT_EQ(app->compose.generation, generation + 3);
}

TEST_F(QsoSectionTest, LeavingAnyFieldTrimsAllFourAndComposesOnceMore) {
    // All four texts get stray blanks, though only one field is entered, to show that leaving one
    // tidies the others too.
    app->contact_callsign = " JA1ABC ";
    app->report_received = "\t59 ";
    app->report_sent = " 595";
    app->settings.qso_number = " 007 ";
    ASSERT_TRUE(window->click("qso-received"));
    window->type(" ");
    EXPECT_EQ(app->report_received, "\t59  ");  // spaces stay while the field is edited
    // Taken after the typed space has had its own composition, so the four trims below must add
    // exactly one.
    const std::uint64_t generation = app->compose.generation;
    window->click_away();
    EXPECT_EQ(app->contact_callsign, "JA1ABC");
    EXPECT_EQ(app->report_received, "59");
    EXPECT_EQ(app->report_sent, "595");
    EXPECT_EQ(app->settings.qso_number, "007");
    EXPECT_EQ(app->compose.generation, generation + 1);

    ASSERT_TRUE(window->click("qso-sent"));
    const std::uint64_t tidy = app->compose.generation;
    window->click_away();
    EXPECT_EQ(app->compose.generation, tidy);  // nothing left to trim
}

TEST_F(QsoSectionTest, TheNumberAndItsButtonsReactOnlyInContestMode) {
    app->settings.qso_number = "007";
    window->frames();
    EXPECT_TRUE(window->item("qso-number")->disabled);
    EXPECT_TRUE(window->item("qso-increment")->disabled);
    // The click helper returns true for a disabled button as well; the unchanged "007" is what
    // shows that the press had no effect.
    ASSERT_TRUE(window->click("qso-increment"));
    ASSERT_TRUE(window->click("qso-reset"));
    EXPECT_EQ(app->settings.qso_number, "007");

    app->settings.contest = true;
    window->frames();
    EXPECT_FALSE(window->item("qso-number")->disabled);
    const std::uint64_t generation = app->compose.generation;
    ASSERT_TRUE(window->click("qso-increment"));
    EXPECT_EQ(app->settings.qso_number, "008");
    EXPECT_EQ(app->compose.generation, generation + 1);
    // Text that is not a number is left as it is by the increment, and the counter stays at +1.
    app->settings.qso_number = "x";
    ASSERT_TRUE(window->click("qso-increment"));
    EXPECT_EQ(app->settings.qso_number, "x");
    EXPECT_EQ(app->compose.generation, generation + 1);
    ASSERT_TRUE(window->click("qso-reset"));
    EXPECT_EQ(app->settings.qso_number, "001");
    // Resetting "001" to "001" still composes: one increment and two resets make +3, with nothing
    // added for the "x".
    ASSERT_TRUE(window->click("qso-reset"));
    EXPECT_EQ(app->compose.generation, generation + 3);
}

}  // namespace
}  // namespace tessaron::app
