import { useMemo } from 'react'
import { generateHTML, generateJSON } from '@tiptap/core'
import { activeChapterOf, useProjectStore } from '../stores/projectStore'
import { chapterExtensions } from '../editor/extensions'
import { TemplatePage } from '../components/TemplatePage'
import { uiPalette } from '../styles/palette'

const extensions = chapterExtensions()

// Chapter HTML shown outside the editor goes through the chapter vocabulary first, so nothing
// but its own elements and attributes (no scripts, no handlers) reaches the page.
export function vocabularyHtml(html: string): string {
  return generateHTML(generateJSON(html || '<p></p>', extensions), extensions)
}

export function Preview({ mode }: { mode: 'print' | 'kindle' }) {
  const chapter = useProjectStore(activeChapterOf)
  const html = useMemo(() => (chapter && !chapter.templateId ? vocabularyHtml(chapter.content) : ''), [chapter])
  if (!chapter) return <div style={{ flex: 1, color: uiPalette.muted, padding: 40 }}>No chapter selected.</div>
  if (chapter.templateId) return <TemplatePage templateId={chapter.templateId} />
  const kindle = mode === 'kindle'
  return (
    <div data-testid={`preview-${mode}`} style={{ flex: 1, overflowY: 'auto', background: uiPalette.parchmentDeep, padding: 40 }}>
      <div
        style={{
          maxWidth: kindle ? 480 : 560,
          margin: '0 auto',
          background: kindle ? '#fbfaf6' : '#fff',
          boxShadow: '0 4px 18px rgba(44,34,24,0.15)',
          borderRadius: kindle ? 14 : 2,
          padding: kindle ? '36px 32px' : '64px 56px',
        }}
      >
        <h1 style={{ textAlign: 'center', fontWeight: 400, fontFamily: "'Cormorant Garamond', serif" }}>{chapter.title}</h1>
        <div className="folivra-editor" style={{ minHeight: 0, cursor: 'default' }} dangerouslySetInnerHTML={{ __html: html }} />
      </div>
    </div>
  )
}
