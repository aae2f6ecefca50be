// ZelvaneManager: creates and organises libraries of books.
#include "manager/ModUIMain.h"
#include "platform/mediabackend.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    platform::chooseMediaBackEnd();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelvaneManager"));
    return ModUI::Main(app);
}
