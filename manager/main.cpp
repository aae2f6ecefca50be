// ZelvaneManager: creates and organises libraries of books.
#include "manager/ModUIMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelvaneManager"));
    return ModUI::Main(app);
}
