#pragma once

#include <string>
#include <string_view>

namespace verifax {

// A value between two tags is XML: what it reads as and what it is written as differ by
// the references and markup that XML gives "&" and "<" (and, for safety, ">").

/// A text as an element's content: "&", "<" and ">" as "&amp;", "&lt;" and "&gt;".
std::string EscapeMarkup(std::string_view text);

/// What an element's content reads as: the five predefined entities (&amp; &lt; &gt;
/// &quot; &apos;) and character references (&#243; &#xF3;) resolved, the text of CDATA
/// sections taken as it stands, comments and processing instructions left out. What is
/// not well formed (an unknown entity, a reference to no character, a section without
/// its end) stays as it stands.
std::string ContentText(std::string_view content);

/// Whether a text holds a character with a code below 32 (a line break, a tab, another
/// control character): no answer may.
bool HasControlCharacter(std::string_view text);

}  // namespace verifax
