#pragma once
// Scrambling of stored passwords (session files, batch files, recent connections).
// The format is fixed by files already in use: DES-ECB under a key made from the MD5 of a pass
// phrase, hex output. It hides a password from a casual look only; files holding it are owner-only.
#include <string>

namespace quandrel {

// The pass phrase: config.ini [Security] PasswordKeyPhrase, "73958" when not set.
std::string GetPasswordKeyPhrase();
// Upper-case hex MD5 of the first n bytes of the phrase's UTF-16LE form, n = its length in characters.
std::string MakePasswordKey(const std::string& phrase);

// Texts are UTF-8; each character is taken as one byte (its low 8 bits), as the format demands.
std::string DesEncryptText(const std::string& text, const std::string& key);
std::string DesDecryptText(const std::string& hexText, const std::string& key);
std::string MD5HexUpper(const std::string& bytes);

std::string EncryptPassword(const std::string& text);
std::string DecryptPassword(const std::string& hexText);
// False when the text holds a character above U+00FF, which the format cannot keep.
bool CanScramblePassword(const std::string& text);

} // namespace quandrel
