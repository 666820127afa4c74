// The control table on real widgets: each operation on each kind of control, and the quiet
// handling of ids it does not know.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/control_table.h"
#include "app/widgets.h"
#include "tests/app/app_test_support.h"

namespace kelo::test {
namespace {

// Ids start at 1. Unknown (99) is not added in SetUp, so it stands for an id the table lacks until
// the caption test adds a picture under it.
enum Id { Edit = 1, Editable, Fixed, Group, Label, Button, Check, Bar, List, Unknown = 99 };

// Each test gets a new window with one widget of each kind, listed in the table under its id.
class ControlTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setWindowTitle(QStringLiteral("Owner title"));
        auto* layout = new QVBoxLayout(&window);
        // The layout makes the window the parent of each widget, so the window deletes them. The
        // lambda returns QWidget*, so callers cast back to the type they just made.
        auto add = [&](int id, QWidget* w) {
            layout->addWidget(w);
            table.add(id, w);
            return w;
        };
        edit = static_cast<QLineEdit*>(add(Edit, new QLineEdit));
        editable = static_cast<QComboBox*>(add(Editable, new QComboBox));
        editable->setEditable(true);
        // With NoInsert, text typed into the editable combo never becomes an item, which
        // TextGoesWhereEachKindShowsIt checks by the count staying 2.
        editable->setInsertPolicy(QComboBox::NoInsert);
        editable->addItems({"A", "B"});
        fixed = static_cast<QComboBox*>(add(Fixed, new QComboBox));
        fixed->addItems({"X", "Y"});
        add(Group, new QGroupBox(QStringLiteral("G")));
        add(Label, new QLabel(QStringLiteral("L")));
        add(Button, new QPushButton(QStringLiteral("B")));
        add(Check, new QCheckBox(QStringLiteral("C")));
        bar = static_cast<QProgressBar*>(add(Bar, new QProgressBar));
        list = static_cast<QListWidget*>(add(List, new EventListView));  // the window's list
        // About six text lines tall, so 41 lines overflow and the list must scroll.
        list->setFixedHeight(list->fontMetrics().height() * 6);
    }

    // Declared first, so its event filter is in place before any box opens and is removed only
    // after the window and table are gone.
    ModalAnswerer answerer;
    QWidget window;
    // The owner's title, "Owner title", becomes the title of the table's message boxes.
    ControlTable table{&window};
    QLineEdit* edit = nullptr;
    QComboBox* editable = nullptr;
    QComboBox* fixed = nullptr;
    QProgressBar* bar = nullptr;
    QListWidget* list = nullptr;
};

// Each kind takes free text here; the fixed combo is checked apart, because setting its text
// selects the matching item instead, so "Y" gives index 1.
TEST_F(ControlTableTest, TextGoesWhereEachKindShowsIt) {
    for (int id : {Edit, Editable, Group, Label, Button, Check}) {
        table.setText(id, QStringLiteral("new %1").arg(id));
        EXPECT_EQ(table.text(id), QStringLiteral("new %1").arg(id)) << id;
    }
    EXPECT_EQ(editable->currentIndex(), 0) << "the edit field changes, not the selection";
    EXPECT_EQ(editable->count(), 2) << "typed or set text never becomes an item";
    table.setText(Fixed, QStringLiteral("Y"));
    EXPECT_EQ(fixed->currentIndex(), 1);
}

// The window's typing handlers listen to textEdited, which Qt sends only for user edits, so
// filling the box from the program must not send it.
TEST_F(ControlTableTest, SettingAnEditBoxIsNoUserEdit) {
    int edits = 0;
    QObject::connect(edit, &QLineEdit::textEdited, [&] { ++edits; });
    table.setText(Edit, QStringLiteral("5"));
    EXPECT_EQ(edits, 0);
}

// Each setter on an unknown id or a control of the wrong kind returns quietly. Each getter gives a
// neutral value: empty text, false, 0, and -1 for a combo index. The last check shows the label
// kept its caption.
TEST_F(ControlTableTest, UnknownIdsAndWrongKindsChangeNothing) {
    EXPECT_FALSE(table.hasControl(Unknown));
    table.setText(Unknown, QStringLiteral("x"));
    table.setChecked(Unknown, true);
    table.setChecked(Label, true);
    table.setProgress(Unknown, 50);
    table.setComboIndex(Unknown, 1);
    table.addComboItem(Label, QStringLiteral("x"));
    table.addListLine(Unknown, QStringLiteral("x"));
    table.setListTopRow(Unknown, 3);
    table.focusAndSelectAll(Label);
    EXPECT_EQ(table.text(Unknown), QString());
    EXPECT_FALSE(table.isChecked(Unknown));
    EXPECT_FALSE(table.isChecked(Label));
    EXPECT_EQ(table.progress(Unknown), 0);
    EXPECT_EQ(table.comboIndex(Unknown), -1);
    EXPECT_EQ(table.comboCount(Label), 0);
    EXPECT_EQ(table.listCount(Unknown), 0);
    EXPECT_EQ(table.listLine(List, 0), QString());
    EXPECT_EQ(table.text(Label), QStringLiteral("L"));
}

TEST_F(ControlTableTest, ComboSelectionOutsideTheItemsLeavesNoSelectionAndNoText) {
    // -1 clears the selection; 2 and 7 lie past the two items. Each round first selects 1 ("B"),
    // so the case starts from a live selection.
    for (int index : {-1, 2, 7}) {
        table.setComboIndex(Editable, 1);
        EXPECT_EQ(table.text(Editable), QStringLiteral("B"));
        table.setComboIndex(Editable, index);
        EXPECT_EQ(table.comboIndex(Editable), -1) << index;
        EXPECT_EQ(table.text(Editable), QString()) << index;
    }
}

TEST_F(ControlTableTest, RefillingACombo) {
    table.setComboIndex(Editable, 1);
    table.clearCombo(Editable);
    EXPECT_EQ(table.comboCount(Editable), 0);
    EXPECT_EQ(table.comboIndex(Editable), -1);
    EXPECT_EQ(table.text(Editable), QString());
    // Adding items selects nothing by itself (the language list is filled this way).
    table.setText(Editable, QStringLiteral("typed"));
    // Adding items leaves the typed edit text alone and selects nothing, so index stays -1 until
    // setComboIndex.
    table.addComboItem(Editable, QStringLiteral("P"));
    table.addComboItem(Editable, QStringLiteral("Q"));
    EXPECT_EQ(table.comboCount(Editable), 2);
    EXPECT_EQ(table.comboIndex(Editable), -1);
    EXPECT_EQ(table.text(Editable), QStringLiteral("typed"));
    table.setComboIndex(Editable, 1);
    EXPECT_EQ(table.text(Editable), QStringLiteral("Q"));
    // A selection that exists survives further additions.
    table.addComboItem(Editable, QStringLiteral("R"));
    EXPECT_EQ(table.comboIndex(Editable), 1);
}

TEST_F(ControlTableTest, ProgressIsKeptInsideTheBarsRange) {
    // QProgressBar::reset sets the value to minimum - 1, here -1; the table still reads 0, so
    // reads are kept in range too. Writes clamp: 150 shows 100 and -5 shows 0.
    bar->reset();  // a reset bar reports minimum - 1
    EXPECT_EQ(table.progress(Bar), 0);
    const std::pair<int, int> cases[] = {{55, 55}, {100, 100}, {150, 100}, {-5, 0}, {0, 0}};
    for (const auto& [set, shown] : cases) {
        table.setProgress(Bar, set);
        EXPECT_EQ(table.progress(Bar), shown) << set;
    }
}

TEST_F(ControlTableTest, ListKeepsInsertionOrderAndScrollsAsFarAsItCan) {
    // Shown and exposed, the viewport has real geometry, which indexAt and the scroll-bar range
    // depend on.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 40; ++i)
        table.addListLine(List, QStringLiteral("line %1").arg(i));
    table.addListLine(List, QStringLiteral("a last line"));
    EXPECT_EQ(table.listCount(List), 41);
    EXPECT_EQ(table.listLine(List, 40), QStringLiteral("a last line"));

    table.setListTopRow(List, 20);
    EXPECT_EQ(list->indexAt(QPoint(2, 2)).row(), 20);
    // Only a few rows fit, so row 39 cannot be at the top. The bar stops at its maximum and the
    // top row stays below 39.
    table.setListTopRow(List, 39);  // past the scroll range: as far as it goes
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    EXPECT_LT(list->indexAt(QPoint(2, 2)).row(), 39);

    table.clearList(List);
    EXPECT_EQ(table.listCount(List), 0);
    table.setListTopRow(List, 3);  // empty: nothing to do, nothing breaks
}

// Every row is as wide as the widest line so far, wherever that line is: its text is drawn
// whole (no ellipsis) and the horizontal scroll bar reaches its end. Cleared, the list forgets
// the width.
TEST_F(ControlTableTest, ListLinesAreNeverCutAndScrollToTheEndOfTheLongest) {
    // Twenty average characters wide, far narrower than the longest line, so a horizontal scroll
    // bar must appear.
    list->setFixedWidth(list->fontMetrics().averageCharWidth() * 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString longest =
        QStringLiteral("***Inputs = smoke off,set on,fire off,aux-in off,test off,Case closed");
    table.addListLine(List, QStringLiteral("short"));
    table.addListLine(List, longest);
    // Ten lines go in before events are processed and one after, so the width must hold both for a
    // batch laid out at once and for a single later line.
    for (int i = 0; i < 10; ++i)  // shorter lines after it, in one batch and one by one
        table.addListLine(List, QStringLiteral("line %1").arg(i));
    QApplication::processEvents();
    table.addListLine(List, QStringLiteral("last"));
    QApplication::processEvents();

    EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
    const int textWidth = list->fontMetrics().horizontalAdvance(longest);
    // Row 0 comes before the longest line, row 1 is the longest, and row 11 was added after the
    // first processEvents.
    for (int row : {0, 1, 11}) {
        SCOPED_TRACE(row);
        EXPECT_GE(list->visualItemRect(list->item(row)).width(), textWidth);
    }
    QScrollBar* across = list->horizontalScrollBar();
    // When the maximum plus the visible width covers the text, full scrolling reaches the end of
    // the longest line.
    EXPECT_GE(across->maximum() + list->viewport()->width(), textWidth);
    across->setValue(across->maximum());
    EXPECT_GE(list->visualItemRect(list->item(1)).right(), list->viewport()->width() - 1);

    table.clearList(List);
    table.addListLine(List, QStringLiteral("short"));
    QApplication::processEvents();
    // After clearList a short line is narrower again and the horizontal range drops to 0.
    EXPECT_LT(list->visualItemRect(list->item(0)).width(), textWidth);
    EXPECT_EQ(across->maximum(), 0);
}

TEST_F(ControlTableTest, FocusAndSelectAllMarksTheWholeText) {
    window.show();
    // Focus needs an active window, so this waits for activation, not just exposure.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    table.setText(Edit, QStringLiteral("12s"));
    table.focusAndSelectAll(Edit);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("12s"));
}

TEST_F(ControlTableTest, MessageBoxesShowTextLiterallyWithLineBreaks) {
    // The text holds markup and a "\n". Plain-text format shows the tags literally and keeps the
    // line break.
    table.showWarning(QStringLiteral("<b>Error</b> \nNo port open"));
    // The warning was already answered with the default OK. Of these answers, Cancel goes to the
    // first confirm (false) and OK to the second (true).
    answerer.answers = {QMessageBox::Cancel, QMessageBox::Ok};
    EXPECT_FALSE(table.confirm(QStringLiteral("Confirm \n Close Port")));
    EXPECT_TRUE(table.confirm(QStringLiteral("Confirm Exit")));
    ASSERT_EQ(answerer.seen.size(), 3u);
    const auto& warning = answerer.seen[0];
    EXPECT_EQ(warning.text, QStringLiteral("<b>Error</b> \nNo port open"));
    EXPECT_EQ(warning.format, Qt::PlainText);
    EXPECT_EQ(warning.title, QStringLiteral("Owner title"));
    EXPECT_EQ(warning.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(answerer.seen[i].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(answerer.seen[i].defaultButton, QMessageBox::Ok);
        EXPECT_EQ(answerer.seen[i].format, Qt::PlainText);
    }
}

// Only the controls whose text is a caption may be retitled by texts.txt.
TEST_F(ControlTableTest, CaptionsAreThoseOfLabelsButtonsAndGroups) {
    // A checkbox counts as a caption like a button.
    for (int id : {Group, Label, Button, Check})
        EXPECT_TRUE(table.hasCaption(id)) << id;
    for (int id : {Edit, Editable, Fixed, Bar, List, Unknown})
        EXPECT_FALSE(table.hasCaption(id)) << id;
    // A label holding a pixmap has no caption. Adding it under Unknown makes that id known, so
    // this comes last.
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap(4, 4));
    table.add(Unknown, picture);
    EXPECT_FALSE(table.hasCaption(Unknown)) << "a picture";
}

// A caption is plain text, and one too long for the fixed-size window is shown shortened to a
// sane width and number of lines, with the whole text in its tooltip (shown literally) and
// from text(). A caption that fits again takes the tooltip away.
TEST_F(ControlTableTest, LongCaptionsAreShortenedWithTheFullTextInTheTooltip) {
    EXPECT_EQ(qobject_cast<QLabel*>(table.widget(Label))->textFormat(), Qt::PlainText);
    // Three hundred W's far exceed 24 characters. Read as rich text the span would also be huge,
    // so both checks hold only if it stays literal.
    const QString rich = QStringLiteral("<span style=\"font-size:60000px\">") + QString(300, u'W') +
                         QStringLiteral("</span>");
    const QString lines = QStringLiteral("one\ntwo\nthree\nfour");
    for (int id : {Group, Label, Button, Check}) {
        SCOPED_TRACE(id);
        QWidget* w = table.widget(id);
        // The shortened caption must fit within 24 average character widths.
        const int sane = 24 * w->fontMetrics().averageCharWidth();
        auto shown = [&] {
            if (auto* g = qobject_cast<QGroupBox*>(w))
                return g->title();
            if (auto* l = qobject_cast<QLabel*>(w))
                return l->text();
            return qobject_cast<QAbstractButton*>(w)->text();
        };

        table.setText(id, rich);
        EXPECT_EQ(table.text(id), rich);
        EXPECT_TRUE(shown().startsWith(QStringLiteral("<span style"))) << shown().toStdString();
        EXPECT_TRUE(shown().endsWith(QChar(0x2026)));
        EXPECT_LE(w->fontMetrics().horizontalAdvance(shown()), sane);
        // Tooltips may be read as rich text, so the tooltip is escaped: the tags show as
        // "&lt;span" rather than being rendered.
        EXPECT_EQ(w->toolTip(), plainToolTip(rich));
        EXPECT_TRUE(w->toolTip().contains(QStringLiteral("&lt;span")));

        table.setText(id, lines);
        EXPECT_EQ(table.text(id), lines);
        // Four lines are cut to two, the second ending in an ellipsis.
        EXPECT_EQ(shown(), QStringLiteral("one\ntwo\u2026"));
        EXPECT_EQ(w->toolTip(), lines);

        table.setText(id, QStringLiteral("Fits"));
        EXPECT_EQ(shown(), QStringLiteral("Fits"));
        EXPECT_EQ(table.text(id), QStringLiteral("Fits"));
        EXPECT_TRUE(w->toolTip().isEmpty());
    }
    // A tooltip of the program's own is not the caption's to take away.
    table.widget(Button)->setToolTip(QStringLiteral("own tip"));
    table.setText(Button, QStringLiteral("Short"));
    EXPECT_EQ(table.widget(Button)->toolTip(), QStringLiteral("own tip"));
}

TEST_F(ControlTableTest, ListLinesAreReplacedInPlace) {
    for (int i = 0; i < 6; ++i)
        table.addListLine(List, QStringLiteral("line %1").arg(i));
    table.replaceListLines(List, 0, 3, {QStringLiteral("notice")});
    table.replaceListLines(List, 1, 1, {});
    table.replaceListLines(List, 5, 10, {QStringLiteral("end")});  // cut to the list
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        lines << list->item(row)->text();
    EXPECT_EQ(lines, (QStringList{"notice", "line 4", "line 5", "end"}));
}

}  // namespace
}  // namespace kelo::test
