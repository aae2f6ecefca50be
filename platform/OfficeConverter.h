#pragma once
// Converts binary word-processor documents (.doc), RTF and OpenDocument texts to .docx with the office
// suite's command-line converter, when it is installed. It runs as a child process with an argument list
// (never a shell), a private profile and a time limit, all inside this process's temporary folder.
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {
namespace OfficeConverter {
// What a question reader shows when no converter is installed.
QString missingMessage();

// The converter program, "" when it is not installed. Tests replace the lookup; an empty function goes back
// to searching the path for "soffice".
QString converterProgram();
void setConverterLookup(std::function<QString()> lookup);

// Converts every input file in one run into a fresh folder under the temporary folder. `outputs` gets, for
// each input in order, the path of its .docx or "" when that one did not convert. False with the reason in
// `error` when nothing could be run (no converter, no folder, the time limit, a failed start).
bool convertToDocx(const QStringList &inputs, QStringList &outputs, QString *error, int timeoutMs = 120000);
} // namespace OfficeConverter
} // namespace platform
