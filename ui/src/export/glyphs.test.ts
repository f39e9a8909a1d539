import { spawnSync } from 'node:child_process'
import { describe, expect, it } from 'vitest'
import { chapter } from '../testing/fixtures'
import { GlyphCoverage, glyphIssues, missingCharacters, printedText } from './glyphs'

// Printable ASCII and Latin-1, the dashes and quotes.
const latin = new GlyphCoverage([0x21, 0x7e - 0x21 + 1, 0xa1 - 0x7f, 0xff - 0xa1 + 1, 0x2013 - 0x100, 0x201e - 0x2013 + 1])
const meta = { title: 'The Book', subtitle: null, author: 'Ann' }
const theme = { ornament: '', sceneBreak: '*' }

describe('glyph pre-flight', () => {
  it.each([
    ['plain text', 'Salt — “cedar” é', []],
    ['an emoji, once however often', 'Hi 😀 and 😀 again', ['😀']],
    ['spacing, joiners and variation selectors', 'a\u00a0b\u200dc\ufe0f\u2009d\n', []],
    ['other scripts', 'Tokyo 東京 Αθήνα', ['東', '京', 'Α', 'θ', 'ή', 'ν', 'α']],
  ])('%s', (_case, text, missing) => expect(missingCharacters(text, latin)).toEqual(missing))

  it('reads the printed text of chapter markup', () => {
    expect(printedText('<p title="🙂">A&amp;B&nbsp;&#x1F600;&#233;&bogus;</p>')).toBe(' A&B\u00a0😀é&bogus; ')
    // A break's own glyph prints; the editor's default gives way to the theme's.
    const breaks = '<div data-glyph="✦ ✦ ✦" class="scene-break"></div><div data-glyph="&#x2042;" class="scene-break"></div>'
    expect(printedText(breaks).trim()).toBe('⁂')
  })

  it('warns once per place, naming the chapter, and only where something is missing', () => {
    const live = [
      chapter('a', { title: 'Fine', content: '<p>All Latin.</p>' }),
      chapter('b', { title: '', content: '<p>Two ☃ and ☃ ☂</p>' }),
      chapter('c', { title: 'Notes 🌊', type: 'back', content: '<p>一二三四五六七八</p>' }),
    ]
    const issues = glyphIssues(latin, live, meta, { ornament: '❦', sceneBreak: '*' })
    expect(issues.map((i) => i.kind)).toEqual(['warning', 'warning', 'warning'])
    expect(issues.map((i) => i.text)).toEqual([
      'The theme’s ornament or scene break uses characters the print fonts cannot draw (❦); they would print as empty boxes.',
      'The chapter “Chapter 2” uses characters the print fonts cannot draw (☃ ☂); they would print as empty boxes.',
      'The chapter “Notes 🌊” uses characters the print fonts cannot draw (🌊 一 二 三 四 五 and 3 more); they would print as empty boxes.',
    ])
    expect(glyphIssues(latin, live.slice(0, 1), meta, theme)).toEqual([])
  })

  // The coverage the application answers for its own print fonts.
  const bin = process.env.FOLIVRA_BIN
  it.runIf(bin)('uses the coverage of the embedded print fonts', () => {
    const run = spawnSync(bin as string, ['invoke', 'print_font_coverage', '{}'], { encoding: 'utf8' })
    expect(run.status, run.stderr).toBe(0)
    const fonts = new GlyphCoverage(JSON.parse(run.stdout))
    expect(missingCharacters('The café — “naïve” fiancée… ½ № ∑', fonts)).toEqual([])
    expect(missingCharacters('Wave 🌊', fonts)).toEqual(['🌊'])
  })
})
