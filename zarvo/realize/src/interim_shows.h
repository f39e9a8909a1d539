#pragma once

namespace zarvo {

// Gives the structure elements that have no show of their own yet a plain one, so that
// documents realize: headings as blocks of their body, strong and emphasized text, links and
// references as their text, raw text as text, `context` by calling its function, equations on
// their own line as blocks. The modules that own these elements replace them with their own.
void install_interim_shows();

}  // namespace zarvo
