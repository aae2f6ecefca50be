#pragma once
// Password hashing for stored passwords: Argon2id strings that never give the password back.
//
// The cost is the interactive one (a fraction of a second), since a user waits for each check.
#include <QString>

namespace platform {
// The encoded hash of the password ("$argon2id$v=…$m=…,t=…,p=…$salt$hash"), made with a fresh salt;
// "" when hashing failed (out of memory). The password's UTF-8 bytes are hashed.
QString hashPassword(const QString &password);
// True when `hash` is a hash made by hashPassword and the password matches it.
bool verifyPassword(const QString &hash, const QString &password);
// True when the text has the form hashPassword makes (starts with "$argon2id$").
bool isPasswordHash(const QString &text);

// The cost of the hashes made from now on: the interactive one above, or the least the hash allows, for a process
// that makes many hashes nobody waits on (the test programs: the interactive cost takes 64 MB and most of a second
// under a sanitizer, per library made). A hash names its own cost, so verifyPassword checks either.
enum class HashCost { interactive, least };
void setHashCost(HashCost cost);
} // namespace platform
