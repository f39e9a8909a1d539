// Documents of the office suite's flat format, as an author writes them there: headings in the
// suite's heading styles, body text, and the title page's lines centred by hand. Used by the unit
// tests and the browser tests alike, and saved as Word files by the office suite itself.

export const flatParagraph = (text, style = 'Text_20_body') => `<text:p text:style-name="${style}">${text}</text:p>`
export const flatHeading = (level, text) => `<text:h text:style-name="Heading_20_${level}" text:outline-level="${level}">${text}</text:h>`

// `body`: the markup of the text, in order. Paragraph styles beside the body text: "Title",
// "Centered", "Page_Start" (a paragraph that starts a page) and "Page_Start_Centered".
export const flatDocument = (body) => `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="Standard" style:family="paragraph"/>
<style:style style:name="Text_20_body" style:display-name="Text Body" style:family="paragraph" style:parent-style-name="Standard"/>
<style:style style:name="Heading" style:family="paragraph" style:parent-style-name="Standard"/>
<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:parent-style-name="Heading" style:default-outline-level="1"/>
<style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph" style:parent-style-name="Heading" style:default-outline-level="2"/>
<style:style style:name="Title" style:family="paragraph" style:parent-style-name="Heading"><style:paragraph-properties fo:text-align="center"/></style:style>
</office:styles>
<office:automatic-styles>
<style:style style:name="Centered" style:family="paragraph" style:parent-style-name="Text_20_body"><style:paragraph-properties fo:text-align="center"/></style:style>
<style:style style:name="Page_Start" style:family="paragraph" style:parent-style-name="Text_20_body"><style:paragraph-properties fo:break-before="page"/></style:style>
<style:style style:name="Page_Start_Centered" style:family="paragraph" style:parent-style-name="Text_20_body"><style:paragraph-properties fo:break-before="page" fo:text-align="center"/></style:style>
</office:automatic-styles>
<office:body><office:text>
${body.join('\n')}
</office:text></office:body></office:document>
`

const prose = (n) => 'The tide came in over the flats and the gulls went up. '.repeat(n).trim()

// A novella as typed in the suite: a title page of centred lines in no title style, a copyright
// page that does not begin with the word, a dedication, a prologue, two parts of three chapters
// with an interlude between them, and an epilogue, the parts and the interlude at the first
// heading level.
export const NOVELLA = {
  book: ['The Salt Road', 'A Novella', 'Mara Lind'],
  copyright: 'Text and photographs © 2026 Mara Lind. All rights reserved.',
  body: ['Part I', 'Chapter One', 'Chapter Two', 'Chapter Three', 'Interlude', 'Part II', 'Chapter Four', 'Chapter Five', 'Chapter Six'],
  document: (paragraphs = 3) =>
    flatDocument([
      ...['The Salt Road', 'A Novella', 'Mara Lind'].map((t) => flatParagraph(t, 'Centered')),
      flatParagraph('Text and photographs © 2026 Mara Lind. All rights reserved.', 'Page_Start'),
      flatParagraph('ISBN 978-0-00-000000-1'),
      flatParagraph('For Anna', 'Page_Start_Centered'),
      flatHeading(1, 'Prologue'), flatParagraph(prose(2)),
      flatHeading(1, 'Part I'),
      ...['One', 'Two', 'Three'].flatMap((n) => [flatHeading(2, `Chapter ${n}`), ...Array.from({ length: paragraphs }, () => flatParagraph(prose(3)))]),
      flatHeading(1, 'Interlude'), flatParagraph(prose(2)),
      flatHeading(1, 'Part II'),
      ...['Four', 'Five', 'Six'].flatMap((n) => [flatHeading(2, `Chapter ${n}`), ...Array.from({ length: paragraphs }, () => flatParagraph(prose(3)))]),
      flatHeading(1, 'Epilogue'), flatParagraph(prose(2)),
    ]),
}
