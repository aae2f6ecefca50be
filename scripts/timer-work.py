#!/usr/bin/env python3
"""timer-work.py [source root]: fails when a plain Qt timer of the programs does work that is not known to only
paint or watch.

A timer's tick runs inside the pumps of a long command and of a wait for another program's lock. A tick that
opens a window (a modal loop of its own), opens or reads a library, asks a password or writes must wait for the
end of the command: it is a ui/CommandTimer, which keeps its ticks until then. A plain QTimer (or a delayed
QTimer::singleShot) is allowed only where its work is listed below, with why it may run inside a command.
"""
import os
import re
import sys

FOLDERS = ("browser", "manager", "display", "ui", "common", "platform", "store")

# "file:timer" -> why its tick may run inside a command or a wait.
PAINT_OR_WATCH = {
    "browser/quiz/Form出卷.cpp:Timer1": "the clock in a status panel",
    "browser/quiz/Form试题库答题.cpp:Timer1": "the clock in a status panel",
    "browser/FormZelvaneBrowser.cpp:clockTimer": "the clock in status panel 2",
    "browser/FormtimeFix.cpp:Timer1": "the rest window's own count, running only in its modal loop, outside commands",
    "manager/FormZelvaneManager.cpp:Timer1": "the clock in a status panel",
    "common/gui/FileDialogTypedPath.cpp:m_tick": "the seconds of a file dialog's wait for a typed path's disk",
    "manager/FileListLoader.cpp:m_nextTurn": "only hands the file list's next batch to LongCommand::afterCommand, "
    "which keeps it for after a command",
    "manager/FilePane.cpp:m_rowsTurn": "only hands the file list's next share of rows to LongCommand::afterCommand, "
    "which keeps it for after a command",
    "manager/FileListModel.cpp:m_carryTurn": "puts back, in steps, a selection the list already holds (the same "
    "files, its signals blocked) and repaints; no window, disk or library",
    "manager/batch/Form批量处理文件.cpp:singleShot": "only hands the typed folder's look to LongCommand::afterCommand, "
    "which keeps it for after a command",
    "manager/FormZelvaneManager_panes.cpp:&tick": "the large text save's own wait for its pane, inside its command",
    "display/TextView.cpp:singleShot": "drops a spare buffer of the process; no window, no library",
    "display/TextView.cpp:m_poll": "hands the reader thread's text to the pane; the large text save waits on it",
    "ui/CommandTimer.cpp:m_timer": "the timer that keeps ticks for after the command",
    "ui/FormLoad.cpp:Timer1": "the splash window's clock",
    "ui/TooltipWindow.cpp:m_showTimer": "shows a tooltip, which takes no input and reads nothing",
    "ui/TooltipWindow.cpp:m_hideTimer": "hides the tooltip",
    "common/gui/WindowPlace.cpp:singleShot": "ends the window placer",
    "common/gui/WindowPlace.cpp:look": "looks at a window's frame after it was placed, and ends the placer",
    "common/gui/WindowPlace.cpp:&m_wait": "keeps a window on the screen after a screen change",
}

CONNECT = re.compile(r"connect\(\s*([^,]+?)\s*,\s*&QTimer::timeout")
DELAYED = re.compile(r"QTimer::singleShot\(\s*(?!0\s*,)")


def timers(root):
    found = []
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(base, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for m in CONNECT.finditer(text):
                    found.append((rel, m.group(1), text.count("\n", 0, m.start()) + 1))
                for m in DELAYED.finditer(text):
                    found.append((rel, "singleShot", text.count("\n", 0, m.start()) + 1))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    unknown = [(rel, timer, line) for rel, timer, line in timers(root) if "%s:%s" % (rel, timer) not in PAINT_OR_WATCH]
    for rel, timer, line in unknown:
        print("%s:%d: the plain timer %s is not known to only paint or watch: make it a CommandTimer, or list it "
              "in scripts/timer-work.py with why its tick may run inside a command" % (rel, line, timer))
    return 1 if unknown else 0


if __name__ == "__main__":
    sys.exit(main())
