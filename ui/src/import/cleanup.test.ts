import { describe, expect, it } from 'vitest'
import { cleanImportedHtml, smartTypography } from './cleanup'

describe('clean-up of converted manuscript HTML', () => {
  it.each([
    ['', ''],
    ['<p><b class="x">Bold</b><br>next</p>', '<p><strong>Bold</strong><br>next</p>'],
    ['<p><i>it</i> <img src="a.png"> <iframe></iframe></p>', '<p><em>it</em> <img src="a.png"> <iframe></iframe></p>'],
    ['<style>p{color:red}</style><!-- note --><p>Text</p>', '<p>Text</p>'],
    [
      '<p style="font-family: Arial; text-align: center; mso-line-height-rule: exactly">A</p>',
      '<p style="text-align: center">A</p>',
    ],
    ['<p><span style="color: red">red</span> and <span lang="fr">fr</span></p>', '<p>red and <span lang="fr">fr</span></p>'],
    ['<p>a</p><p></p><p>&nbsp;</p><p> </p><p>b</p>', '<p>a</p><p class="scene-break"></p><p>b</p>'],
    ['<p>a</p><p></p><p></p><p>b</p>', '<p>a</p><p></p><p></p><p>b</p>'],
    ['<p>a</p><p>* * *</p><p>b</p>', '<p>a</p><p class="scene-break"></p><p>b</p>'],
    ['<p>a</p><p>*  *  *</p><p>b</p>', '<p>a</p><p>*  *  *</p><p>b</p>'],
    // One sign alone, centred or not, as the standard manuscript format marks a scene break.
    ['<p>a</p><p>#</p><p style="text-align: center"> * </p><p>~</p><p>b</p>', '<p>a</p><p class="scene-break"></p><p class="scene-break"></p><p class="scene-break"></p><p>b</p>'],
    ['<p>a</p><p>##</p><p># 1</p><p>#b</p><p>b</p>', '<p>a</p><p>##</p><p># 1</p><p>#b</p><p>b</p>'],
    ['<p>a</p><p>• • •</p><p>•••</p><p>#  # #</p><p>b</p>', '<p>a</p><p class="scene-break"></p><p class="scene-break"></p><p class="scene-break"></p><p>b</p>'],
    ['<p>a</p><p><img src="1"></p><p><img src="2"></p><p><img src="3"></p><p>b</p>', '<p>a</p><p><img src="1"></p><p><img src="2"></p><p><img src="3"></p><p>b</p>'],
    ['<p>***</p><p>a</p><p>---</p>', '<p>a</p>'],
    ['<p> </p><p>&nbsp;</p><p><br></p><p>a</p><p>&nbsp;&nbsp;</p>', '<p>a</p><p>&nbsp;&nbsp;</p>'],
    ['<p>T</p><p>he night was dark.</p>', '<p>The night was dark.</p>'],
    ['<p>T</p><p>The night</p>', '<p>T</p><p>The night</p>'],
    ['<p>T</p><p>***</p><p>b</p>', '<p>T</p><p class="scene-break"></p><p>b</p>'],
    ['<p>T </p><p>he night</p>', '<p>T </p><p>he night</p>'],
    ['<p><strong>T</strong></p><p><em>he</em> night</p>', '<p>T<em>he</em> night</p>'],
  ])('%j', (input, expected) => {
    expect(cleanImportedHtml(input)).toBe(expected)
  })

  it('applies smart typography to each text node', () => {
    expect(smartTypography("it's 'fine'...")).toBe('it’s ‘fine’…')
    expect(smartTypography('well--maybe')).toBe('well—maybe')
    expect(smartTypography('a---b')).toBe('a---b')
    expect(smartTypography("'90s")).toBe('‘90s')
    expect(smartTypography('he said "yes" then')).toBe('he said “yes” then')
    expect(smartTypography('......')).toBe('……')
    expect(cleanImportedHtml('<p><em>word</em>\'s end</p>')).toBe('<p><em>word</em>‘s end</p>')
  })

  it('turns the separator controls U+001C–U+001E into spaces', () => {
    expect(cleanImportedHtml('<p>one\u001ctwo\u001dthree\u001efour\u001f</p>')).toBe('<p>one two three four\u001f</p>')
  })
})
