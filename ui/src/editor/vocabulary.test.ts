import { afterEach, describe, expect, it } from 'vitest'
import { Editor } from '@tiptap/core'
import { chapterExtensions, dropCapTargetPos, isOrnamentRun, noteJumpTarget } from './extensions'
import { chapterHtml } from './serialize'

const editors: Editor[] = []
function editorWith(html: string): Editor {
  const editor = new Editor({ extensions: chapterExtensions(), content: html })
  editors.push(editor)
  return editor
}
// Feeds one key press to the editor's key handlers, as the view does for a real keydown.
function press(editor: Editor, init: KeyboardEventInit): boolean {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
  return !!editor.view.someProp('handleKeyDown', (handle) => handle(editor.view, event))
}

const roundTrip = (html: string) => chapterHtml(editorWith(html))

afterEach(() => {
  while (editors.length) editors.pop()!.destroy()
})

const SB = '<div data-glyph="✦ ✦ ✦" class="scene-break" contenteditable="false"></div>'

describe('chapter HTML: read then written', () => {
  it.each([
    ['empty document', '', '<p></p>'],
    ['plain paragraphs', '<p>One</p><p>Two</p>', '<p>One</p><p>Two</p>'],
    ['alignment words kept', '<p style="text-align: center">c</p><h2 style="text-align:justify">j</h2>', '<p style="text-align: center">c</p><h2 style="text-align: justify">j</h2>'],
    ['left alignment written explicitly', '<p style="text-align: left">l</p>', '<p style="text-align: left">l</p>'],
    ['other alignment values dropped', '<p style="text-align: start">s</p>', '<p>s</p>'],
    ['headings 1 to 3', '<h1>a</h1><h2>b</h2><h3>c</h3>', '<h1>a</h1><h2>b</h2><h3>c</h3>'],
    ['heading 4 becomes a paragraph', '<h4>deep</h4>', '<p>deep</p>'],
    ['link keeps only its text', '<p>see <a href="https://x.example">here</a></p>', '<p>see here</p>'],
    ['section gives its text as a paragraph', '<section>boxed</section>', '<p>boxed</p>'],
    ['plain span unwrapped', '<p><span class="x" data-a="1">t</span></p>', '<p>t</p>'],
    ['import scene break (p)', '<p class="scene-break"></p>', SB],
    ['sample scene break (div, class first)', '<div class="scene-break" data-glyph="⚜"></div>', '<div data-glyph="⚜" class="scene-break" contenteditable="false"></div>'],
    ['scene break drops its inside', '<div class="scene-break">junk <b>x</b></div>', SB],
    ['classed rule is a scene break', '<hr class="scene-break">', SB],
    ['plain rule', '<hr>', '<hr>'],
    ['ordered list starting at 3', '<ol start="3"><li><p>x</p></li></ol>', '<ol start="3"><li><p>x</p></li></ol>'],
    ['ordered list starting at 1 has no start', '<ol start="1"><li>x</li></ol>', '<ol><li><p>x</p></li></ol>'],
    ['ordered list type kept', '<ol type="a"><li>x</li></ol>', '<ol type="a"><li><p>x</p></li></ol>'],
    ['bullet list item gets a paragraph', '<ul><li>x</li></ul>', '<ul><li><p>x</p></li></ul>'],
    ['block quote', '<blockquote><p>q</p></blockquote>', '<blockquote><p>q</p></blockquote>'],
    ['code block with language', '<pre><code class="language-js">a  b\n c</code></pre>', '<pre><code class="language-js">a  b\n c</code></pre>'],
    ['image with data URL', '<img src="data:image/png;base64,AAAA" alt="a">', '<img src="data:image/png;base64,AAAA" alt="a">'],
    ['image with other address kept', '<p>x</p><img src="https://x.example/p.png" title="t">', '<p>x</p><img src="https://x.example/p.png" title="t">'],
    ['line break', '<p>a<br>b</p>', '<p>a<br>b</p>'],
    ['no-break space escaped', '<p>a\u00a0b</p>', '<p>a&nbsp;b</p>'],
  ])('%s', (_name, input, written) => {
    expect(roundTrip(input)).toBe(written)
  })
})

describe('chapter HTML: marks', () => {
  it.each([
    ['b becomes strong', '<p><b>x</b></p>', '<p><strong>x</strong></p>'],
    ['b with normal weight is not bold', '<p><b style="font-weight: normal">x</b></p>', '<p>x</p>'],
    ['weight 600 is bold', '<p><span style="font-weight: 600">x</span></p>', '<p><strong>x</strong></p>'],
    ['weight 400 removes bold', '<p><strong><span style="font-weight: 400">x</span></strong></p>', '<p>x</p>'],
    ['i becomes em', '<p><i>x</i></p>', '<p><em>x</em></p>'],
    ['font-style italic', '<p><span style="font-style: italic">x</span></p>', '<p><em>x</em></p>'],
    ['underline by style', '<p><span style="text-decoration: underline">x</span></p>', '<p><u>x</u></p>'],
    ['del and strike become s', '<p><del>a</del><strike>b</strike></p>', '<p><s>ab</s></p>'],
    ['bold outside italic', '<p><em><strong>x</strong></em></p>', '<p><strong><em>x</em></strong></p>'],
    ['full nesting order', '<p><span class="small-caps"><u><s><em><strong>x</strong></em></s></u></span></p>', '<p><strong><em><s><u><span class="small-caps" style="font-variant: small-caps">x</span></u></s></em></strong></p>'],
    ['small caps by style alone', '<p><span style="font-variant: small-caps">x</span></p>', '<p><span class="small-caps" style="font-variant: small-caps">x</span></p>'],
    ['a note marker stays superscript', '<p>North<sup>1</sup> road<sup><em>2</em></sup></p>', '<p>North<sup>1</sup> road<em><sup>2</sup></em></p>'],
    ['inline code excludes other marks', '<p><strong><code>x</code></strong></p>', '<p><code>x</code></p>'],
  ])('%s', (_name, input, written) => {
    expect(roundTrip(input)).toBe(written)
  })
})

describe('chapter editor commands', () => {
  it('scene break in an empty paragraph takes its place', () => {
    const editor = editorWith('<p>a</p><p></p><p>b</p>')
    editor.commands.setTextSelection(4)
    editor.commands.setSceneBreak()
    expect(chapterHtml(editor)).toBe(`<p>a</p>${SB}<p>b</p>`)
  })

  it('typing after a scene break at the end keeps the break', () => {
    const editor = editorWith('<p>a</p>')
    editor.commands.setTextSelection(2)
    editor.commands.setSceneBreak()
    editor.commands.insertContent('next')
    expect(chapterHtml(editor)).toBe(`<p>a</p>${SB}<p>next</p>`)
  })

  it('scene break inside text splits the paragraph', () => {
    const editor = editorWith('<p>abcd</p>')
    editor.commands.setTextSelection(3)
    editor.commands.setSceneBreak()
    editor.commands.insertContent('x')
    expect(chapterHtml(editor)).toBe(`<p>ab</p>${SB}<p>xcd</p>`)
  })

  it('Mod-Shift-8 is the scene break, never a bullet list', () => {
    const editor = editorWith('<p>abcd</p>')
    editor.commands.setTextSelection(5)
    expect(press(editor, { key: '*', code: 'Digit8', keyCode: 56, ctrlKey: true, shiftKey: true })).toBe(true)
    expect(chapterHtml(editor)).toContain('scene-break')
    expect(chapterHtml(editor)).not.toContain('<ul>')
    editor.commands.toggleBulletList()
    expect(chapterHtml(editor)).toContain('<ul>')
  })

  it.each([
    [false, '<p>ab<br>cd</p>'],
    [true, '<p>abcd</p>'],
  ])('Mod-Enter with the screen owning it %s', (owned, html) => {
    const editor = new Editor({ extensions: chapterExtensions({ screenOwnsModEnter: () => owned }), content: '<p>abcd</p>' })
    editors.push(editor)
    editor.commands.setTextSelection(3)
    press(editor, { key: 'Enter', code: 'Enter', keyCode: 13, ctrlKey: true })
    expect(chapterHtml(editor)).toBe(html)
  })

  it('small caps toggles on the selection', () => {
    const editor = editorWith('<p>abcd</p>')
    editor.commands.setTextSelection({ from: 2, to: 4 })
    expect(press(editor, { key: 'K', code: 'KeyK', keyCode: 75, ctrlKey: true, shiftKey: true })).toBe(true)
    expect(chapterHtml(editor)).toBe('<p>a<span class="small-caps" style="font-variant: small-caps">bc</span>d</p>')
  })

  it('align left is written, unset is not', () => {
    const editor = editorWith('<p>x</p>')
    editor.commands.setTextAlign('left')
    expect(chapterHtml(editor)).toBe('<p style="text-align: left">x</p>')
    editor.commands.unsetTextAlign()
    expect(chapterHtml(editor)).toBe('<p>x</p>')
  })
})

describe('drop-cap target', () => {
  it.each([
    ['first paragraph', '<p>Once</p><p>Two</p>', 0],
    ['skips an ornament run and a heading', '<h1>T</h1><p>* * *</p><p>Once</p>', 2],
    ['digits are a target', '<p>12345</p>', 0],
    ['skips blank paragraphs', '<p> </p><p>Once</p>', 1],
    ['quote is never a candidate', '<blockquote><p>quoted</p></blockquote><p>After</p>', 1],
    ['no candidate', '<h2>x</h2><p>~</p>', -1],
  ])('%s', (_name, html, index) => {
    const doc = editorWith(html).state.doc
    const pos = dropCapTargetPos(doc)
    let expected = -1
    doc.forEach((_n, offset, i) => {
      if (i === index) expected = offset
    })
    expect(pos).toBe(expected)
  })

  it.each([
    ['* * *', true],
    ['✦', true],
    ['1234', false],
    ['abc', false],
    ['—a', false],
    ['', false],
  ])('ornament run %j is %s', (text, expected) => {
    expect(isOrnamentRun(text)).toBe(expected)
  })
})

describe('the chapter\'s notes in the editor', () => {
  const notes = '<h3>Notes</h3><ol><li><p>By the compass.</p></li><li><p>It always did.</p></li></ol>'
  // Where a text first stands in the document.
  const where = (editor: Editor, text: string) => {
    let found = -1
    editor.state.doc.descendants((node, pos) => {
      if (found < 0 && node.isText && node.text!.includes(text)) found = pos + node.text!.indexOf(text)
    })
    return found
  }

  it('takes a Ctrl+click on a marker to its note, and one in a note back to its first marker', () => {
    const editor = editorWith(`<p>North<sup>1</sup> road, fog<sup>2</sup> and fog<sup>2</sup>, x<sup>3</sup>.</p>${notes}`)
    const doc = editor.state.doc
    const sup = (nth: number) => {
      const at: number[] = []
      doc.descendants((node, pos) => {
        if (node.isText && node.marks.some((m) => m.type.name === 'superscript')) at.push(pos)
      })
      return at[nth]
    }
    expect(noteJumpTarget(doc, sup(0))).toBe(where(editor, 'By the compass'))
    expect(noteJumpTarget(doc, sup(2))).toBe(where(editor, 'It always did'))
    // Past the notes, or no marker: nowhere to go.
    expect(noteJumpTarget(doc, sup(3))).toBeNull()
    expect(noteJumpTarget(doc, where(editor, 'road'))).toBeNull()
    expect(noteJumpTarget(doc, where(editor, 'always'))).toBe(sup(1))
    // The click goes through the view's handler with the key held only.
    const click = (ctrlKey: boolean) =>
      !!editor.view.someProp('handleClick', (handle) => handle(editor.view, sup(0), new MouseEvent('click', { ctrlKey })))
    expect(click(false)).toBe(false)
    expect(click(true)).toBe(true)
    expect(editor.state.selection.from).toBe(where(editor, 'By the compass'))
  })

  it('finds no notes where the list does not end the chapter', () => {
    const editor = editorWith(`<p>a<sup>1</sup></p>${notes}<p>After.</p>`)
    expect(noteJumpTarget(editor.state.doc, 2)).toBeNull()
  })
})

describe('tables in the chapter text', () => {
  const cell = (tag: string, text: string, attrs = '') => `<${tag}${attrs}><p>${text}</p></${tag}>`
  const row = (...cells: string[]) => `<tr>${cells.join('')}</tr>`
  const table = (...rows: string[]) => `<table><tbody>${rows.join('')}</tbody></table>`
  const recipe = table(
    row(cell('th', 'Ingredient'), cell('th', 'Amount'), cell('th', 'Note')),
    row(cell('td', 'Flour'), cell('td', '500 g'), cell('td', 'sifted')),
  )

  it.each([
    [
      'as the import writes one: a head row, cells of paragraphs',
      '<table><thead><tr><th><p>Ingredient</p></th><th><p>Amount</p></th><th><p>Note</p></th></tr></thead><tbody><tr><td><p>Flour</p></td><td><p>500 g</p></td><td><p>sifted</p></td></tr></tbody></table>',
      recipe,
    ],
    [
      'spans kept, a span of one not written',
      '<table><tr><td rowspan="2">a</td><td colspan="2">b</td></tr><tr><td colspan="1" rowspan="1">c</td><td>d</td></tr></table>',
      table(row(cell('td', 'a', ' rowspan="2"'), cell('td', 'b', ' colspan="2"')), row(cell('td', 'c'), cell('td', 'd'))),
    ],
    [
      'a header cell with a span',
      '<table><tr><th colspan="2"><b>Yields</b></th></tr><tr><td>a</td><td>b</td></tr></table>',
      table(row(cell('th', '<strong>Yields</strong>', ' colspan="2"')), row(cell('td', 'a'), cell('td', 'b'))),
    ],
    [
      'widths, styles and column groups of other writers dropped',
      '<table style="width: 300px"><colgroup><col style="width: 120px"></colgroup><tr><td colwidth="120" style="background: red" class="x">a</td><td data-colwidth="80">b</td></tr></table>',
      table(row(cell('td', 'a'), cell('td', 'b'))),
    ],
    ['spans that give no number read as one', '<table><tr><td colspan="x">a</td><td rowspan="0">b</td><td colspan="-3">c</td></tr></table>', table(row(cell('td', 'a'), cell('td', 'b'), cell('td', 'c')))],
    ['a table in a cell', '<table><tr><td>out<table><tr><td>in</td></tr></table></td></tr></table>', table(row(`<td><p>out</p>${table(row(cell('td', 'in')))}</td>`))],
    ['line breaks and marks in a cell', '<table><tr><td>a<br>b <em>c</em></td></tr></table>', table(row(cell('td', 'a<br>b <em>c</em>')))],
  ])('%s', (_name, input, written) => {
    expect(roundTrip(input)).toBe(written)
    // What the editor writes it reads back unchanged.
    expect(roundTrip(written)).toBe(written)
  })

  it('keeps the table through typing and undo', () => {
    const editor = editorWith(`<p>Before.</p>${recipe}<p>After.</p>`)
    editor.commands.setTextSelection(1)
    editor.commands.insertContent('Now ')
    const flour = recipe.replace('Flour', 'Fine Flour')
    let at = -1
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && node.text === 'Flour') at = pos
    })
    editor.commands.setTextSelection(at)
    editor.commands.insertContent('Fine ')
    expect(chapterHtml(editor)).toBe(`<p>Now Before.</p>${flour}<p>After.</p>`)
    editor.commands.undo()
    expect(chapterHtml(editor)).toBe(`<p>Now Before.</p>${recipe}<p>After.</p>`)
    editor.commands.undo()
    expect(chapterHtml(editor)).toBe(`<p>Before.</p>${recipe}<p>After.</p>`)
    editor.commands.redo()
    editor.commands.redo()
    expect(chapterHtml(editor)).toBe(`<p>Now Before.</p>${flour}<p>After.</p>`)
  })

  // jsdom has no ClipboardEvent; the view takes any event for the paste.
  const paste = (editor: Editor, html: string) => editor.view.pasteHTML(html, new Event('paste') as ClipboardEvent)

  it('stores a pasted table as a table, rows and cells kept', () => {
    const editor = editorWith('<p>Sowing</p>')
    editor.commands.setTextSelection(7)
    paste(editor, '<meta charset="utf-8"><table><tr><td>Month</td><td>Sown</td></tr><tr><td>March</td><td>Peas</td></tr><tr><td>April</td><td>Beans</td></tr></table>')
    expect(chapterHtml(editor)).toBe(
      '<p>Sowing</p>' +
        table(row(cell('td', 'Month'), cell('td', 'Sown')), row(cell('td', 'March'), cell('td', 'Peas')), row(cell('td', 'April'), cell('td', 'Beans'))),
    )
  })

  it('copies a table with its header cells and spans, and pastes it back whole', () => {
    const spans = table(row(cell('th', 'Month', ' colspan="2"')), row(cell('td', 'March', ' rowspan="2"'), cell('td', 'Peas')), row(cell('td', 'Beans')))
    const source = editorWith(`<p>a</p>${spans}<p>b</p>`)
    const tableAt = source.state.doc.child(0).nodeSize
    const { dom } = source.view.serializeForClipboard(source.state.doc.slice(tableAt, tableAt + source.state.doc.child(1).nodeSize))
    const target = editorWith('<p>x</p>')
    target.commands.setTextSelection(2)
    paste(target, dom.innerHTML)
    expect(chapterHtml(target)).toBe(`<p>x</p>${spans}`)
  })
})
