/*
 * Builds the error, storing the description also as std::string for what().
 */
#include "platform/db/Error.h"

namespace dao {
Error::Error(ErrorCode code, const QString &description)
    : m_code(code), m_description(description), m_what(description.toStdString())
{}
} // namespace dao
