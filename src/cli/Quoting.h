// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Names in the lines varnop-cli prints: one that holds a control character
// (C1 ones too) would break the line, or move the cursor, if printed as it is.
#include <string>
#include <vector>

namespace varnop::cli {

// The name as it is when the terminal shows every character of it as itself
// in the locale's encoding (LC_CTYPE); otherwise quoted as a shell reads it
// back, the way coreutils quotes names in its messages: "new\nline" gives
// 'new'$'\n''line', "a'b\tc" gives 'a'\''b'$'\t''c', a C1 control or a byte
// that is no character of the encoding its octal escape, 'a'$'\302\233''b'.
std::string QuotedName(const std::string& name);

// The name between single quotes, as in "unknown operation 'cut'"; quoted
// as QuotedName quotes it when it holds an unprintable character.
std::string InQuotes(const std::string& name);

// text with every occurrence of name in it quoted as QuotedName does.
std::string WithNameQuoted(const std::string& text, const std::string& name);

// The same for each of names, the longest first: a name that holds another
// (F.003 holds F) is quoted whole, and its quoted form no longer holds the
// shorter one as it was.
std::string WithNamesQuoted(const std::string& text, std::vector<std::string> names);

}  // namespace varnop::cli
