#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "protocol/commands.h"

namespace kelo {

class ExchangeEngine;
struct DecodedEvent;
class IControlAccess;
class TextTable;

// The EVENTS group: lines live in list box 1055; the Get All address lives in the engine.
//
// The Get All download runs from OnGetAll until the reply for address 8154, a record with an
// unlisted code, or the loss of its request: an incomplete reply is never dispatched, so the
// window calls afterExchangeTick() after every exchange tick, and the download counts as ended
// once no CMD_GET_ALL is either queued or awaiting its reply. While it runs, label 1200 shows
// how many records have arrived.
//
// There is only ever one Get All request in the queue or on the line. Get All pressed while
// a request is pending reuses it: a queued request is built with the new address 0 when it is
// sent; the reply to a request already on the line is listed only when it answers address 0,
// otherwise it asks for address 0 instead. Should that request get no reply of its own (cut
// short, or answered under another code), the restart is pushed after the tick all the same,
// so a press is never lost. The list thus holds exactly the records from address 0 on, with no
// stale or repeated records, and nothing at 8160 or beyond is asked for.
class EventList {
public:
    // The list keeps at most this many lines: about 13 full logs, or three quarters of an hour
    // of a machine that answers every command with an event record. Beyond it the oldest
    // records are dropped, and the first line says so (text 2100), so that memory and the cost
    // of the list stay bounded on a long shift.
    static constexpr int kMaxLines = 20000;

    // One record as listed: its byte address in the machine's log, its fields and its lines.
    struct Record {
        int address = 0;
        int64_t time = 0;  // seconds since 1970, UTC
        int code = 0;
        int detail = 0;
        QString label;  // the event's label, as in eventLine
        QString eventLine;
        QString detailLine;  // empty but for input and status changes
    };

    EventList(ExchangeEngine& engine, IControlAccess& controls, const TextTable& texts);

    void OnEventReply(const Frame& reply);
    void OnGetAllReply(const Frame& reply);
    void AddRecordLines(const QString& eventLine, const QString& detailLine);
    void OnGetAll();
    void OnClearEvents();
    // Save, after the window's file dialog: writes the list to `path` (nothing for an empty
    // path) and shows the warning when that fails.
    void OnSaveEvents(const QString& path);

    // Called by the window after every exchange tick: ends the download display once its
    // request has been lost (incomplete reply, link loss, queue cleared by Connect).
    void afterExchangeTick();

    // Writes the list to `path` in the event log format (writeFileSafely: an older file there
    // survives a failure). On failure returns false and sets `message` to what the user must be
    // told.
    bool saveToFile(const QString& path, QString& message) const;

    // The lines of list box 1055, first to last.
    QStringList lines() const;

    // The records behind the lines, in list order (a front end without a list box reads them
    // here instead of decoding the lines).
    const QList<Record>& records() const { return m_records; }

    bool downloadRunning() const { return m_downloadRunning; }
    int recordsReceived() const { return m_recordsReceived; }

private:
    void dropOldestBeyondCap();
    void keepRecord(int address, const Frame& reply, const DecodedEvent& decoded);
    void updateProgress();
    void endDownload();
    bool getAllAwaited() const;
    bool getAllQueued() const;
    bool answersPendingRequest() const;

    ExchangeEngine& m_engine;
    IControlAccess& m_controls;
    const TextTable& m_texts;
    bool m_downloadRunning = false;
    // Get All was pressed while a request was on the line: its reply asks for address 0.
    bool m_restartPending = false;
    int m_recordsReceived = 0;
    // The notice that heads the list once older lines were dropped, as it was shown.
    QString m_droppedNotice;
    QList<Record> m_records;
};

// The event log file's bytes: Windows-1252, CR LF, an event line joined to a following line
// whose second character is '*' by ten blanks.
QByteArray formatEventLog(const QStringList& lines);

}  // namespace kelo
