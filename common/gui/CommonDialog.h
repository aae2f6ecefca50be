#pragma once
// The open, save, colour and font dialogs. Every caller goes through here, so tests can queue what the user
// "chooses" next and no modal dialog blocks a test.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

class CommonDialog
{
public:
    struct FileRequest
    {
        QString title;
        bool open = true; // false: a save dialog; it never confirms an overwrite, the caller does
        QString folder;
        QString fileName;
        QStringList nameFilters; // "书库文件 (*.mdb)"
        QString defaultSuffix;
    };

    // The chosen file's full path; "" when cancelled.
    static QString askFile(QWidget *parent, const FileRequest &request);
    // The chosen colour; empty when cancelled.
    static std::optional<QColor> askColor(QWidget *parent, const QString &title, const QColor &initial);
    // The chosen font; empty when cancelled.
    static std::optional<QFont> askFont(QWidget *parent, const QString &title, const QFont &initial);

    // Tests: the next file dialog answers this path ("" = cancelled) without being shown; answers queue up.
    static void setNextFileName(const QString &path);
    // Tests: the next colour or font dialog answers this (empty = cancelled).
    static void setNextColor(const std::optional<QColor> &colour);
    static void setNextFont(const std::optional<QFont> &font);
    // Tests: forgets the file names, colours and fonts queued and not asked for, and answers how many there were.
    static int dropNextAnswers();
    // Tests: what the last file dialog was asked to show.
    static FileRequest lastFileRequest();
};
