import { useMemo } from 'react'
import type { CSSProperties } from 'react'
import { generateHTML, generateJSON } from '@tiptap/core'
import { activeChapterOf, chapterNumberOf, useProjectStore } from '../stores/projectStore'
import { useThemeStore } from '../stores/themeStore'
import { shownChapterTitle, titleUnderLabel } from '../model/chapters'
import { activeThemeOf } from '../model/themes'
import { chapterExtensions } from '../editor/extensions'
import { TemplatePage } from '../components/TemplatePage'
import { uiPalette } from '../styles/palette'

const extensions = chapterExtensions()

// Chapter HTML shown outside the editor goes through the chapter vocabulary first, so nothing
// but its own elements and attributes (no scripts, no handlers) reaches the page.
export function vocabularyHtml(html: string): string {
  return generateHTML(generateJSON(html || '<p></p>', extensions), extensions)
}

// Print page geometry at 96 px per inch: a 6 × 9 in page.
export const PRINT_PAGE = { width: 576, height: 864, top: 72, bottom: 72, left: 84, right: 72 } as const

const stage: CSSProperties = { flex: 1, overflowY: 'auto', background: '#c4b8a6', padding: 40, display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 12 }
const empty = <div style={{ ...stage, color: uiPalette.inkMid }}>No chapter selected.</div>
const oneLine = (title: string) => title.replace(/\r?\n/g, ' ')

export function PrintPreview() {
  const chapter = useProjectStore(activeChapterOf)
  const number = useProjectStore((s) => (chapter ? chapterNumberOf(s, chapter.id) : null))
  const bookTitle = useProjectStore((s) => s.metadata.title)
  const theme = useThemeStore(activeThemeOf)
  const html = useMemo(() => (chapter && !chapter.templateId ? vocabularyHtml(chapter.content) : ''), [chapter])
  if (!chapter) return empty
  const body = chapter.type === 'body'
  const labelled = body && chapter.settings.showChapterNumber && theme.chapterNumber.show && number !== null
  const ornament = theme.ornament ? (
    <div style={{ color: uiPalette.terracotta, fontSize: 12, letterSpacing: '0.3em', marginTop: 6 }}>{theme.ornament}</div>
  ) : null
  const subtitle = chapter.settings.customSubtitle?.trim() ? chapter.settings.customSubtitle : null
  return (
    <div style={stage} data-testid="preview-print">
      <div style={{ position: 'relative', width: PRINT_PAGE.width, height: PRINT_PAGE.height, flexShrink: 0, background: uiPalette.parchmentLight, boxShadow: '0 6px 24px rgba(44,34,24,0.25)', overflow: 'hidden' }}>
        {theme.runningHeader && body && (
          <div data-testid="print-running-head" style={{ position: 'absolute', top: 30, left: PRINT_PAGE.left, right: PRINT_PAGE.right, textAlign: 'right', fontSize: 10, fontStyle: 'italic', color: uiPalette.faint, zIndex: 1 }}>
            {bookTitle}
          </div>
        )}
        <div
          className="folivra-print-page"
          style={{
            position: 'absolute',
            // The text scrolls within the type area only: the top and bottom margins stay clear,
            // so lines never pass under the running head or the folio.
            inset: chapter.templateId ? 0 : `${PRINT_PAGE.top}px 0 ${PRINT_PAGE.bottom}px 0`,
            overflowY: 'auto',
            boxSizing: 'border-box',
            padding: chapter.templateId ? 0 : `0 ${PRINT_PAGE.right}px 0 ${PRINT_PAGE.left}px`,
            color: uiPalette.ink,
            fontFamily: theme.body.family,
            fontSize: theme.body.size,
            lineHeight: theme.body.lineHeight,
          }}
        >
          {chapter.templateId ? (
            <TemplatePage templateId={chapter.templateId} />
          ) : (
            <>
              <div style={{ textAlign: theme.heading.align, marginBottom: 28, userSelect: 'none' }}>
                {labelled && (
                  <div style={{ fontFamily: theme.chapterNumber.family, fontSize: 11, textTransform: 'uppercase', letterSpacing: '0.3em', color: uiPalette.muted }}>
                    Chapter {number}
                  </div>
                )}
                <div
                  data-testid="print-title"
                  style={{
                    fontFamily: theme.heading.family,
                    fontSize: 0.8 * theme.heading.size,
                    fontWeight: theme.heading.weight,
                    lineHeight: body ? 1.75 : 1.2,
                    whiteSpace: body ? 'pre-line' : 'normal',
                  }}
                >
                  {/* A title that only repeats the label is printed once, as the label; an untitled chapter
                      without a label is headed by its number. */}
                  {body ? titleUnderLabel(chapter, number, labelled ? 'shown' : 'hidden') : oneLine(chapter.title)}
                </div>
                {body && subtitle && (
                  <div style={{ fontFamily: theme.heading.family, fontStyle: 'italic', fontSize: 0.48 * theme.heading.size, lineHeight: 1.4, whiteSpace: 'pre-line' }}>{subtitle}</div>
                )}
                {ornament}
              </div>
              <div className="folivra-print-content" dangerouslySetInnerHTML={{ __html: html }} />
            </>
          )}
        </div>
        {!chapter.templateId && (
          <div data-testid="print-folio" style={{ position: 'absolute', bottom: 28, left: 0, right: 0, textAlign: 'center', fontSize: 10, color: uiPalette.faint }}>
            {body ? (number ?? 1) : 'i'}
          </div>
        )}
      </div>
    </div>
  )
}

const device: CSSProperties = { width: 420, height: 600, boxSizing: 'border-box', padding: 8, borderRadius: 12, background: '#2a2a2a', flexShrink: 0 }

export function KindlePreview() {
  const chapter = useProjectStore(activeChapterOf)
  const number = useProjectStore((s) => (chapter ? chapterNumberOf(s, chapter.id) : null))
  const cover = useProjectStore((s) => s.metadata.cover)
  const firstLiveId = useProjectStore((s) => s.chapters.find((c) => !c.trashed)?.id)
  const theme = useThemeStore(activeThemeOf)
  const html = useMemo(() => (chapter && !chapter.templateId ? vocabularyHtml(chapter.content) : ''), [chapter])
  if (!chapter) return empty
  return (
    <div style={stage} data-testid="preview-kindle">
      {cover && chapter.id === firstLiveId && (
        <div style={device} data-testid="kindle-cover">
          <div style={{ width: '100%', height: '100%', background: '#000', borderRadius: 4, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
            <img src={`data:${cover.mimeType};base64,${cover.base64}`} alt="Cover" style={{ maxWidth: '100%', maxHeight: '100%', objectFit: 'contain' }} />
          </div>
        </div>
      )}
      <div style={device}>
        <div style={{ width: '100%', height: '100%', background: '#f4f0ea', borderRadius: 4, overflowY: 'auto', overflowX: 'hidden', boxSizing: 'border-box', padding: chapter.templateId ? 0 : '24px 20px' }}>
          {chapter.templateId ? (
            <div style={{ width: '139%', transform: 'scale(0.72)', transformOrigin: 'top left' }}>
              <TemplatePage templateId={chapter.templateId} />
            </div>
          ) : (
            <div style={{ fontFamily: theme.body.family, fontSize: 15, lineHeight: 1.7, color: '#2c2218' }}>
              <div style={{ fontFamily: theme.heading.family, fontSize: 22, fontWeight: theme.heading.weight, textAlign: theme.heading.align, lineHeight: 1.3, margin: '12px 0 18px' }}>
                {oneLine(shownChapterTitle(chapter, number))}
              </div>
              <div className="folivra-kindle-content" dangerouslySetInnerHTML={{ __html: html }} />
            </div>
          )}
        </div>
      </div>
      <div style={{ maxWidth: 420, fontSize: 12, fontStyle: 'italic', color: uiPalette.inkMid }}>Preview is approximate. Actual rendering may vary by device.</div>
    </div>
  )
}

export function Preview({ mode }: { mode: 'print' | 'kindle' }) {
  return mode === 'print' ? <PrintPreview /> : <KindlePreview />
}
