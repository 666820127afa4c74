// What the window shows and what it sends agree: typed combo text, greyed STATUS lights until
// a fresh reply, and the keys users reach for (F1, Ctrl+C in the event list), and Set Service
// asking first. The real window, offscreen.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <map>

#include "app/widgets.h"
#include "tests/app/app_test_support.h"
#include "tests/support/scoped_time_zone.h"

namespace kelo::test {
namespace {

// Drives the real dialog offscreen through WindowHarness, with a fake port whose responder answers
// each 12-byte frame and keeps what the write commands sent. SetUp writes Comm Port 3 and its path
// into the profile before h.start(), so the window comes up with that port. Tests then click
// controls and call OnExchangeTick to move the exchange on by one step. They read back the frames
// the port saw, the control states, or the boxes that ModalAnswerer caught. Answers for modal
// boxes are queued in answerer.answers before the click that raises them.
class WindowFeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The INI is synced before h.start() so that the dialog finds the port entries when it
        // starts.
        QSettings ini(h.profile.path(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Kelo Config/Comm Port"), 3);
        ini.setValue(QStringLiteral("Kelo Config/Port 3"), QStringLiteral("/tmp/kelo-test-pty"));
        ini.sync();
        h.start();
        h.dlg->show();
        // Every command answered; status BattOk, Ready and SysOk; what is written is held
        // (settings, timers, name halves: the write code less one reads it back).
        h.port->responder = [this](const std::vector<uint8_t>& frame) {
            // A reply is 12 bytes, all zero except the echoed code at byte 2 and whatever is
            // copied in below.
            std::vector<uint8_t> reply(12, 0);
            const int code = frame[2];
            reply[2] = uint8_t(code);
            // Each write is stored under its code minus one, so a write with code 4 is kept under
            // key 3, and a later code-3 request gets bytes 3 to 11 of that write back.
            if (code == 4 || code == 8 || code == 10 || code == 12)
                held[code - 1] = frame;
            if (held.count(code))
                std::copy(held[code].begin() + 3, held[code].end(), reply.begin() + 3);
            // Held keys are only 3, 7, 9 and 11, so the status byte for code 1 is never
            // overwritten by a held write.
            if (code == 1)
                reply[7] = 0x85;
            return reply;
        };
    }

    void click(int id) { h.widget<QAbstractButton>(id)->click(); }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            h.dlg->OnExchangeTick();
    }
    // The option bytes (3 to 6) of the next CMD_SET_SETTINGS to go out.
    std::vector<int> nextSentModes() {
        // Frames already written are skipped, so only a settings frame sent after this call
        // counts.
        const size_t before = h.port->framesWritten().size();
        // Up to ten ticks are allowed; an empty vector means no settings frame went out in that
        // time.
        for (int i = 0; i < 10; ++i) {
            tick();
            const auto frames = h.port->framesWritten();
            for (size_t k = before; k < frames.size(); ++k)
                if (frames[k].size() == 12 && frames[k][2] == 4)
                    return {frames[k][3], frames[k][4], frames[k][5], frames[k][6]};
        }
        return {};
    }

    std::map<int, std::vector<uint8_t>> held;
    ModalAnswerer answerer;
    WindowHarness h;
};

TEST_F(WindowFeedbackTest, TypedComboTextSendsTheItemItNamesOrNone) {
    click(ctl::ConnectButton);
    // The commands queued by connecting are dropped, so the ticks below carry only what the Write
    // click queues.
    h.dlg->session().stack().Clear();
    auto* trigRelay = h.widget<QComboBox>(ctl::TrigRelayMode);
    struct Case {
        const char* typed;
        int sent;  // TRIG RELAY, byte 6
    };
    // Text that names no item, and empty text, both send 0xFF; an item's exact name sends its
    // index, so BackStop gives 1 and Smoke Active gives 0.
    const Case cases[] = {
        {"Whatever", 0xFF},
        {"BackStop", 1},
        {"Smoke Active", 0},
        {"", 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Select-all followed by Delete empties the edit field, so each case types into blank
        // text.
        trigRelay->lineEdit()->selectAll();
        QTest::keyClick(trigRelay->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(trigRelay->lineEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(trigRelay->currentText(), QString::fromLatin1(c.typed)) << "the box shows it";
        click(ctl::WriteButton);
        // Bytes 3 to 5 stay 0, 1, 0 in every case; only byte 6 follows the typed text.
        EXPECT_EQ(nextSentModes(), (std::vector<int>{0, 1, 0, c.sent}));
        // Unknown or empty text must raise no warning or question box.
        EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();
        // The extra ticks let the write's exchange run out before the next case starts.
        tick(40);
        h.dlg->session().stack().Clear();
    }
}

TEST_F(WindowFeedbackTest, StatusLightsAreGreyedUntilTheFirstStatusReply) {
    const int lights[] = {ctl::BattOk,  ctl::MainsOk, ctl::Ready,   ctl::Heat,
                          ctl::HtError, ctl::LowOk,   ctl::FluidOk, ctl::SysOk};
    auto states = [&] {
        std::vector<std::pair<bool, bool>> out;  // enabled, checked
        for (int id : lights)
            out.emplace_back(h.dlg->control(id)->isEnabled(), h.dlg->controls().isChecked(id));
        return out;
    };
    using S = std::vector<std::pair<bool, bool>>;
    // All eight lights are disabled and unchecked.
    const S greyOff(8, {false, false});
    EXPECT_EQ(states(), greyOff) << "never connected";
    EXPECT_FALSE(h.dlg->control(ctl::StatusLine)->isEnabled());
    EXPECT_FALSE(h.dlg->control(ctl::ClockLine)->isEnabled());

    click(ctl::ConnectButton);
    // Two ticks are not enough: the lights stay grey until the status reply comes in on the third
    // tick.
    tick(2);
    EXPECT_EQ(states(), greyOff);
    tick();  // the reply to the first status poll
    // The responder's 0x85 checks BattOk, Ready and SysOk, which are the first, third and eighth
    // lights in the list.
    EXPECT_EQ(states(), (S{{true, true},
                           {true, false},
                           {true, true},
                           {true, false},
                           {true, false},
                           {true, false},
                           {true, false},
                           {true, true}}));

    // Closed: greyed again, the lights as they were.
    answerer.answers = {QMessageBox::Ok};
    // The queued Ok answers the box that closing the connection raises; the lights turn grey but
    // keep their checks.
    click(ctl::ConnectButton);
    EXPECT_EQ(states(), (S{{false, true},
                           {false, false},
                           {false, true},
                           {false, false},
                           {false, false},
                           {false, false},
                           {false, false},
                           {false, true}}));
}

TEST_F(WindowFeedbackTest, F1OpensHelpAsTheHelpButtonDoes) {
    // The current folder holds the manual (Help opens only a real document).
    const auto folder = h.enterWithManual();

    QApplication::setActiveWindow(h.dlg.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.dlg.get()));
    // F1 is sent to the RunTime field rather than to a Help button, and it still opens the manual.
    QTest::keyClick(h.widget(ctl::RunTime), Qt::Key_F1);  // wherever the focus is
    // Exactly one document is opened through the shell fake.
    ASSERT_EQ(h.shell.opened.size(), 1);
    EXPECT_TRUE(h.shell.opened[0].endsWith(QStringLiteral("kelo manual.pdf")));
}

TEST_F(WindowFeedbackTest, CtrlCInTheEventListCopiesTheSelectedLinesOrAll) {
    auto* list = h.widget<EventListView>(ctl::EventList);
    for (const char* text : {"Event = one", "***Status = two", "Event = three"})
        h.dlg->controls().addListLine(ctl::EventList, QString::fromLatin1(text));
    // The clipboard is cleared so that the first check sees only what Ctrl+C put there.
    QApplication::clipboard()->clear();

    // With nothing selected, every line is copied, each one ending in a newline.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Event = one\n***Status = two\nEvent = three\n"));

    // Rows are selected out of order, yet the copy follows list order: row 0, then row 2.
    list->item(2)->setSelected(true);
    list->item(0)->setSelected(true);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Event = one\nEvent = three\n"));
}

TEST_F(WindowFeedbackTest, SetServiceAsksWithTheNextDueDateAndSetDateDoesNot) {
    ScopedTimeZone utc("UTC");
    h.now = 1267798029;  // 2010-03-05 14:07:09 UTC: due 364 days on
    // The first box is cancelled and the second accepted; Set Date must not raise a third.
    answerer.answers = {QMessageBox::Cancel, QMessageBox::Ok};
    click(ctl::SetServiceButton);
    EXPECT_EQ(h.dlg->session().stack().GetCount(), 0) << "Cancel sends nothing";
    click(ctl::SetServiceButton);
    click(ctl::SetDateButton);
    ASSERT_EQ(answerer.seen.size(), 2u);
    // 364 days after 2010-03-05 is 2011-03-04, written month first as 03/04/11.
    EXPECT_EQ(answerer.seen[0].text,
              QStringLiteral("Reset the service timer? Next service due 03/04/11"));
    EXPECT_EQ(answerer.seen[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    MsgStack& stack = h.dlg->session().stack();
    // Pop gives 16, queued by the later Set Date click, before 14 from Set Service.
    EXPECT_EQ(stack.Pop(), 16);
    EXPECT_EQ(stack.Pop(), 14);
    EXPECT_EQ(stack.GetCount(), 0);
}

}  // namespace
}  // namespace kelo::test
