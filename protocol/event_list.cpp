#include "protocol/event_list.h"

#include <QDir>
#include <algorithm>
#include <array>

#include "controls/control_access.h"
#include "controls/control_ids.h"
#include "files/safe_file_writer.h"
#include "protocol/event_decoder.h"
#include "protocol/exchange_engine.h"
#include "protocol/frame_bytes.h"
#include "texts/cp1252.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

// With more lines than this the list scrolls to keep the newest ones in view.
constexpr int kLinesBeforeScroll = 5;
// ... so that the line this many rows above the end is the first visible one.
constexpr int kScrollBack = 3;

// Separates an event line from its detail line in the event log file.
constexpr char kJoiningBlanks[] = "          ";
constexpr char kLineBreak[] = "\r\n";

// A detail line ("***Inputs = ", "***Status = ") is known by its second character.
bool isDetailLine(const QString& line) {
    return line.size() >= 2 && line.at(1) == QLatin1Char('*');
}

// The bytes of one list line. A line feed inside it (a translated text may carry one) goes to
// the file as CR LF, like every other line break there.
QByteArray lineBytes(const QString& line) {
    QByteArray bytes = toCp1252(line);
    for (qsizetype i = bytes.indexOf('\n'); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        if (i == 0 || bytes.at(i - 1) != '\r')
            bytes.insert(i++, '\r');
    }
    return bytes;
}

// The bytes that list line `i` contributes to the event log file: its text, then the joining
// blanks when a detail line follows, else CR LF.
QByteArray logPiece(const QStringList& lines, qsizetype i) {
    QByteArray piece = lineBytes(lines.at(i));
    const bool joined = i + 1 < lines.size() && isDetailLine(lines.at(i + 1));
    piece += joined ? kJoiningBlanks : kLineBreak;
    return piece;
}

}  // namespace

QByteArray formatEventLog(const QStringList& lines) {
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i)
        out += logPiece(lines, i);
    return out;
}

EventList::EventList(ExchangeEngine& engine, IControlAccess& controls, const TextTable& texts)
    : m_engine(engine), m_controls(controls), m_texts(texts) {
    updateProgress();  // the progress label shows only while a download runs
}

QStringList EventList::lines() const {
    QStringList out;
    const int count = m_controls.listCount(ctl::EventList);
    out.reserve(count);
    for (int row = 0; row < count; ++row)
        out.append(m_controls.listLine(ctl::EventList, row));
    return out;
}

void EventList::AddRecordLines(const QString& eventLine, const QString& detailLine) {
    m_controls.addListLine(ctl::EventList, eventLine);
    if (!detailLine.isEmpty())
        m_controls.addListLine(ctl::EventList, detailLine);
    dropOldestBeyondCap();
    const int count = m_controls.listCount(ctl::EventList);
    if (count > kLinesBeforeScroll)
        m_controls.setListTopRow(ctl::EventList, count - kScrollBack);
}

void EventList::dropOldestBeyondCap() {
    const int count = m_controls.listCount(ctl::EventList);
    if (count <= kMaxLines)
        return;
    // Said once: a list that already starts with the notice keeps it and loses the lines
    // after it.
    const bool noticeShown =
        !m_droppedNotice.isEmpty() && m_controls.listLine(ctl::EventList, 0) == m_droppedNotice;
    const int first = noticeShown ? 1 : 0;
    int drop = count - kMaxLines + (noticeShown ? 0 : 1);
    // Whole records only: a detail line whose event line went goes with it.
    while (first + drop < count && isDetailLine(m_controls.listLine(ctl::EventList, first + drop)))
        ++drop;
    if (noticeShown) {
        m_controls.replaceListLines(ctl::EventList, first, drop, {});
    } else {
        m_droppedNotice = m_texts.text(txt::OlderLinesDropped);
        m_controls.replaceListLines(ctl::EventList, 0, drop, {m_droppedNotice});
    }
}

void EventList::OnEventReply(const Frame& reply) {
    const DecodedEvent record = DecodeEventRecord(reply, m_texts);
    // The request still holds the address this reply answers.
    keepRecord(getLe16(m_engine.commandFrame(), 3), reply, record);
    AddRecordLines(record.eventLine, record.detailLine);
}

void EventList::keepRecord(int address, const Frame& reply, const DecodedEvent& decoded) {
    m_records.append(Record{address, timeFromFrame(reply), reply[7], reply[8], decoded.label,
                            decoded.eventLine, decoded.detailLine});
}

void EventList::OnGetAll() {
    m_controls.clearList(ctl::EventList);
    m_records.clear();
    m_engine.setGetAllAddress(0);
    m_recordsReceived = 0;
    m_downloadRunning = true;
    m_restartPending = false;
    // Never a second request next to a pending one: both would run on and repeat records.
    if (getAllAwaited())
        m_restartPending = true;  // its reply answers the old address and asks for address 0
    else if (!getAllQueued())
        m_engine.stack().Push(CMD_GET_ALL);  // a queued one takes address 0 when it is sent
    updateProgress();
}

void EventList::OnGetAllReply(const Frame& reply) {
    if (!answersPendingRequest()) {
        // The answer to a request of a download that Get All has restarted since, or a reply
        // nobody asked for: not a record of this download.
        if (m_restartPending && m_engine.commandFrame()[2] == CMD_GET_ALL)
            m_engine.stack().Push(CMD_GET_ALL);
        m_restartPending = false;
        return;
    }
    m_restartPending = false;

    int address = m_engine.getAllAddress() + kEventRecordBytes;
    const DecodedEvent record = DecodeEventRecord(reply, m_texts);
    keepRecord(m_engine.getAllAddress(), reply, record);
    if (record.unlisted)
        address = 0;  // the end of the machine's log
    m_engine.setGetAllAddress(address);
    AddRecordLines(record.eventLine, record.detailLine);
    ++m_recordsReceived;

    if (address != 0 && address < kEventLogBytes) {
        m_engine.stack().Push(CMD_GET_ALL);
        m_downloadRunning = true;
        updateProgress();
    } else {
        endDownload();
    }
}

void EventList::OnClearEvents() {
    m_controls.clearList(ctl::EventList);
    m_records.clear();
}

void EventList::afterExchangeTick() {
    if (!m_downloadRunning || getAllAwaited() || getAllQueued())
        return;
    if (m_restartPending && m_engine.isConnected()) {
        // Get All was pressed while the request on the line was lost (an incomplete reply, or
        // one under another code): the press still gets its download, from address 0.
        m_restartPending = false;
        m_engine.setGetAllAddress(0);
        m_engine.stack().Push(CMD_GET_ALL);
        return;
    }
    endDownload();
}

void EventList::endDownload() {
    m_downloadRunning = false;
    m_restartPending = false;
    updateProgress();
}

void EventList::updateProgress() {
    if (!m_downloadRunning) {
        m_controls.setVisible(ctl::GetAllProgress, false);
        return;
    }
    // The monitor reads the event pointer, the log bytes written: it counts the records there
    // are (about, as a full log wraps). The capacity only while it is not known.
    const int pointer = m_engine.eventPointer();
    const bool known = pointer >= 0;
    QString text = m_texts.text(known ? txt::GetAllProgressAbout : txt::GetAllProgress);
    // Never fewer than have arrived: the log may have grown since the pointer was read.
    const int total =
        known ? std::max(std::min(pointer / kEventRecordBytes, kEventLogRecords), m_recordsReceived)
              : kEventLogRecords;
    // Plain replacement: a translated text without the markers is shown as it is.
    text.replace(QLatin1String("%1"), QString::number(m_recordsReceived));
    text.replace(QLatin1String("%2"), QString::number(total));
    m_controls.setText(ctl::GetAllProgress, text);
    m_controls.setVisible(ctl::GetAllProgress, true);
}

bool EventList::getAllAwaited() const {
    return m_engine.awaitingReplyTo() == CMD_GET_ALL;
}

bool EventList::getAllQueued() const {
    return m_engine.stack().contains(CMD_GET_ALL);
}

bool EventList::answersPendingRequest() const {
    // The engine dispatches a reply before it sends the next frame, so the frame last sent is
    // the request this reply answers.
    const Frame& request = m_engine.commandFrame();
    return request[2] == CMD_GET_ALL && getLe16(request, 3) == (m_engine.getAllAddress() & 0xFFFF);
}

void EventList::OnSaveEvents(const QString& path) {
    if (path.isEmpty())
        return;
    QString message;
    if (!saveToFile(path, message))
        m_controls.showWarning(message);
}

bool EventList::saveToFile(const QString& path, QString& message) const {
    const FileWriteResult result = writeFileSafely(path, formatEventLog(lines()), &m_texts);
    if (result.ok())
        return true;
    const QString shownPath = QDir::toNativeSeparators(path);
    if (result.failure == FileWriteResult::Failure::Create)
        message = m_texts.text(txt::EventLogCannotCreate).arg(shownPath, result.reason);
    else if (result.diskFull)
        message = m_texts.text(txt::EventLogDiskFull).arg(shownPath);
    else
        message = m_texts.text(txt::EventLogNotSaved).arg(shownPath, result.reason);
    return false;
}

}  // namespace kelo
