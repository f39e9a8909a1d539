// Look-behinds of the form (?<=(?:A|^)R) and (?<!(?:A|^)R), with A one character class, are
// written in the collection for a newer regex engine than the one the highlighter links: ours
// refuses alternatives of different lengths inside a look-behind. They say "R, with no A-less
// character before it", which is written here without the alternation:
//   (?<=(?:A|^)R)  ->  (?<=R)(?<!¬A R)
//   (?<!(?:A|^)R)  ->  (?:(?<!R)|(?<=¬A R))
// where ¬A is the complementary class; an R that is one group of alternatives becomes
// alternatives of the look-behind itself, which may differ in length. Any other pattern is
// left as it is.

// The index of the ')' that closes the group opening at s[i], or -1.
function groupEnd(s, i) {
  let depth = 0
  for (let k = i; k < s.length; k++) {
    const c = s[k]
    if (c === '\\') k++
    else if (c === '[') k = classEnd(s, k)
    else if (c === '(') depth++
    else if (c === ')' && --depth === 0) return k
  }
  return -1
}

// The index of the ']' that closes the class opening at s[i] (classes nest, as [a[:alpha:]]).
function classEnd(s, i) {
  let depth = 0
  for (let k = i; k < s.length; k++) {
    const c = s[k]
    if (c === '\\') {
      k++
    } else if (c === '[') {
      depth++
      if (s[k + 1] === '^') k++
      if (s[k + 1] === ']') k++  // a leading ']' is a member
    } else if (c === ']' && --depth === 0) {
      return k
    }
  }
  return s.length
}

function topLevelAlternatives(s) {
  const parts = []
  let depth = 0
  let start = 0
  for (let k = 0; k < s.length; k++) {
    const c = s[k]
    if (c === '\\') k++
    else if (c === '[') k = classEnd(s, k)
    else if (c === '(') depth++
    else if (c === ')') depth--
    else if (c === '|' && depth === 0) {
      parts.push(s.slice(start, k))
      start = k + 1
    }
  }
  parts.push(s.slice(start))
  return parts
}

// The class that matches exactly the characters `atom` does not, or null.
function complement(atom) {
  const whole = atom.startsWith('[') && classEnd(atom, 0) === atom.length - 1
  if (whole) return atom.startsWith('[^') ? '[' + atom.slice(2) : '[^' + atom.slice(1)
  const property = /^\\([pP])\{(\w+)\}$/.exec(atom)
  if (property) return (property[1] === 'p' ? '\\P{' : '\\p{') + property[2] + '}'
  const short = { '\\w': '\\W', '\\W': '\\w', '\\s': '\\S', '\\S': '\\s', '\\d': '\\D', '\\D': '\\d' }
  return short[atom] ?? null
}

// A look-behind for R preceded by `before`: (?<=...) or (?<!...).
function behind(kind, before, rest) {
  let alternatives = [rest]
  if (rest.startsWith('(?:') && groupEnd(rest, 0) === rest.length - 1) alternatives = topLevelAlternatives(rest.slice(3, -1))
  return `(?<${kind}${alternatives.map((a) => before + a).join('|')})`
}

export function rewriteLookbehinds(source) {
  let out = ''
  let i = 0
  while (i < source.length) {
    const at = source.indexOf('(?<', i)
    if (at < 0) return out + source.slice(i)
    const kind = source[at + 3]
    const end = groupEnd(source, at)
    const escaped = at > 0 && source[at - 1] === '\\'
    let rewritten = null
    if (!escaped && (kind === '=' || kind === '!') && end > 0 && source.startsWith('(?:', at + 4)) {
      const groupClose = groupEnd(source, at + 4)
      const alternatives = topLevelAlternatives(source.slice(at + 7, groupClose))
      const rest = source.slice(groupClose + 1, end)
      let atom = null
      if (alternatives.length === 2 && alternatives[1] === '^') atom = alternatives[0]
      if (alternatives.length === 2 && alternatives[0] === '^') atom = alternatives[1]
      const other = atom && complement(atom)
      if (other && rest !== '') {
        rewritten = kind === '='
          ? behind('=', '', rest) + behind('!', other, rest)
          : `(?:${behind('!', '', rest)}|${behind('=', other, rest)})`
      }
    }
    if (rewritten === null) {
      out += source.slice(i, at + 3)
      i = at + 3
    } else {
      out += source.slice(i, at) + rewritten
      i = end + 1
    }
  }
  return out
}
