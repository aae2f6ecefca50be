#pragma once
// Where the manager's import benchmarks start: a main window on a new library, beside a folder of numbered files
// to import, in a program folder of their own.
#include "benchsupport.h"
#include "manager/FormZelvaneManager.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace benchsupport {

struct ImportSetUp
{
    // `files` files of 1 KB over `folders` sub-folders in data/导入, the library data/<libraryName> open in the window.
    ImportSetUp(int files, int folders, const QString &libraryName)
    {
        platform::setAppPath(app.path());
        ModUI::prepareProcess();
        folder = data.filePath(QStringLiteral("导入"));
        writeNumberedCorpus(folder, files, folders);
        library = data.filePath(libraryName);
        {
            ctreebook maker;
            maker.createBookMDB(library);
        }
        window = std::make_unique<FormZelvaneManager>();
        window->resize(1000, 700);
        window->show();
        window->formLoad(library);
        QApplication::processEvents();
    }

    QTemporaryDir app;
    QTemporaryDir data;
    QString folder;
    QString library;
    // Last, so that it closes before the folders go.
    std::unique_ptr<FormZelvaneManager> window;
};

} // namespace benchsupport
