// The in-memory controls: a combo box's selection and edit text follow the window's rules, and
// lists, checks and warnings hold what was put in.

#include <gtest/gtest.h>

#include "controls/control_ids.h"
#include "controls/control_model.h"

namespace kelo {
namespace {

// Checks ControlModel, the in-memory store of control state by id: combo items with a selected
// index and edit text, list lines with a top row, checks, progress, visibility, warnings and a set
// answer for confirm. A combo's index and text move together. A valid index sets the text to its
// item; an index out of range leaves -1 and empty text; setText changes only the text.
TEST(ControlModel, ComboSelectionOutsideItsItemsLeavesNoSelectionAndNoText) {
    struct Case {
        int index;
        int expectedIndex;
        const char* expectedText;
    };
    // With two items only 0 and 1 are valid, so 2, 15 and -1 all end at index -1 with empty text,
    // even though setComboItems first selected item 1.
    const Case cases[] = {{0, 0, "Panic"}, {1, 1, "SAI"}, {2, -1, ""}, {-1, -1, ""}, {15, -1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ControlModel model;
        model.setComboItems(ctl::AuxInMode, {"Panic", "SAI"}, 1);
        model.setComboIndex(ctl::AuxInMode, c.index);
        EXPECT_EQ(model.comboIndex(ctl::AuxInMode), c.expectedIndex);
        EXPECT_EQ(model.text(ctl::AuxInMode).toStdString(), c.expectedText);
    }
}

TEST(ControlModel, ComboTextIsItsEditFieldAndClearingDropsItems) {
    ControlModel model;
    model.setComboItems(ctl::TrigRelayMode, {"Smoke Active", "BackStop"}, 0);
    model.setText(ctl::TrigRelayMode, "typed");
    EXPECT_EQ(model.text(ctl::TrigRelayMode), "typed");
    // Typed text leaves the selection at 0 rather than clearing it.
    EXPECT_EQ(model.comboIndex(ctl::TrigRelayMode), 0);
    // Clearing drops the items, the index and the text together.
    model.clearCombo(ctl::TrigRelayMode);
    EXPECT_EQ(model.comboCount(ctl::TrigRelayMode), 0);
    EXPECT_EQ(model.comboIndex(ctl::TrigRelayMode), -1);
    EXPECT_TRUE(model.text(ctl::TrigRelayMode).isEmpty());
    model.addComboItem(ctl::TrigRelayMode, "one");
    model.setComboIndex(ctl::TrigRelayMode, 0);
    EXPECT_EQ(model.text(ctl::TrigRelayMode), "one");
}

TEST(ControlModel, ListsChecksProgressAndWarningsKeepWhatWasPut) {
    ControlModel model;
    // hasControl is true for id 4711, which this test never sets up.
    EXPECT_TRUE(model.hasControl(4711));
    model.addListLine(ctl::EventList, "a");
    model.addListLine(ctl::EventList, "b");
    model.setListTopRow(ctl::EventList, 1);
    EXPECT_EQ(model.listLines(ctl::EventList), (QStringList{"a", "b"}));
    // Reading past the end gives an empty string rather than failing.
    EXPECT_EQ(model.listLine(ctl::EventList, 5), QString());
    model.clearList(ctl::EventList);
    EXPECT_EQ(model.listCount(ctl::EventList), 0);
    // Clearing a list also resets its top row from 1 back to 0.
    EXPECT_EQ(model.listTopRow(ctl::EventList), 0);

    EXPECT_FALSE(model.isChecked(ctl::SysOk));
    model.setChecked(ctl::SysOk, true);
    EXPECT_TRUE(model.isChecked(ctl::SysOk));
    model.setProgress(ctl::TransferProgress, 35);
    EXPECT_EQ(model.progress(ctl::TransferProgress), 35);
    // A control is visible until it is hidden.
    EXPECT_TRUE(model.isVisible(ctl::GetAllProgress));
    model.setVisible(ctl::GetAllProgress, false);
    EXPECT_FALSE(model.isVisible(ctl::GetAllProgress));

    model.showWarning("first");
    model.showWarning("second");
    EXPECT_EQ(model.warnings(), (QStringList{"first", "second"}));
    // confirm answers with whatever confirmAnswer holds, here false.
    model.confirmAnswer = false;
    EXPECT_FALSE(model.confirm("sure?"));
}

}  // namespace
}  // namespace kelo
