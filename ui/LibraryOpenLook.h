#pragma once
// The look at a library's file before either program opens it: done on a worker inside a wait the user sees, so
// that a library on a mount that does not answer holds that wait (its seconds, 中止, Esc, a close of the window)
// and not the window, which paints meanwhile, at the start too. A shared mapping is tried in the file's folder,
// so that a mount whose mappings fail is said before the engine maps anything.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

struct LibraryOpenLook
{
    QString remembered; // the kept path as found (in the program folder too), "" when there is none
    QString file;       // the library's path made whole
    QString refusal;    // why the engine must not map it ("" when it may)

    // Looks at path (or, remembered, at the library kept from the last run) on a worker: host is the window the
    // wait runs in, area where its 中止 shows, say writes its line. Nothing when the user stopped the wait (the
    // line then says so) or no worker could be started (the line says why).
    static std::optional<LibraryOpenLook> waitFor(QWidget *host, QWidget *area,
                                                  std::function<void(const QString &)> say, const QString &path,
                                                  bool remembered);
};
