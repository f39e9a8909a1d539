import { useMemo } from 'react'
import type { CSSProperties, ReactNode } from 'react'
import type { BookMetadata } from '../model/types'
import { useProjectStore } from '../stores/projectStore'
import { uiPalette } from '../styles/palette'
import { copyrightLine } from '../export/docxModel'

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December']

// Year and month of a "YYYY-MM-DD" date, read from the text itself so that no time zone can
// move it into another month or year.
export function calendarParts(date: string): { year: number; month: number } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim())
  if (!m) return null
  const year = Number(m[1])
  const month = Number(m[2])
  const day = Number(m[3])
  if (month < 1 || month > 12 || day < 1 || day > 31) return null
  return { year, month }
}

export function copyrightLines(
  metadata: Pick<BookMetadata, 'author' | 'publisher' | 'publicationDate' | 'formats'>,
  now: Date = new Date(),
): string[] {
  const parts = calendarParts(metadata.publicationDate ?? '')
  const lines = [
    // The line the exports print, so the page shows what the book will say.
    copyrightLine(metadata.author, metadata.publicationDate, now),
    'All rights reserved.',
    'No part of this publication may be reproduced, distributed, or transmitted in any form without the prior written permission of the publisher.',
  ]
  if (metadata.publisher) lines.push(`Published by ${metadata.publisher}`)
  const isbn = (format: 'paperback' | 'ebook' | 'hardcover') => metadata.formats?.[format]?.isbn
  for (const format of ['paperback', 'ebook', 'hardcover'] as const) {
    const value = isbn(format)
    if (value) lines.push(`ISBN ${value} (${format})`)
  }
  if (parts) lines.push(`First Edition: ${MONTHS[parts.month - 1]} ${parts.year}`)
  return lines
}

export const twoDigits = (n: number): string => String(n).padStart(2, '0')

const frame: CSSProperties = {
  flex: 1,
  overflowY: 'auto',
  background: uiPalette.parchment,
  padding: '48px 64px 120px',
  cursor: 'default',
}

function Column({ top, children }: { top: number; children: ReactNode }) {
  return <div style={{ maxWidth: 680, margin: '0 auto', paddingTop: top, textAlign: 'center' }}>{children}</div>
}

export function TemplatePage({ templateId }: { templateId: string }) {
  const metadata = useProjectStore((s) => s.metadata)
  const chapters = useProjectStore((s) => s.chapters)
  const bodyChapters = useMemo(() => chapters.filter((c) => !c.trashed && c.type === 'body'), [chapters])

  let page: ReactNode
  switch (templateId) {
    case 'title-page':
      page = (
        <Column top={140}>
          <div style={{ fontFamily: "'Cormorant Garamond', serif", fontSize: 42, fontWeight: 300, letterSpacing: '0.04em', color: uiPalette.ink, lineHeight: 1.2 }}>
            {metadata.title}
          </div>
          {metadata.subtitle && (
            <div style={{ marginTop: 16, fontSize: 14, color: uiPalette.muted, letterSpacing: '0.18em', textTransform: 'uppercase' }}>
              {metadata.subtitle}
            </div>
          )}
          <div style={{ width: 80, height: 1, background: uiPalette.terracotta, margin: '48px auto 32px' }} />
          <div style={{ fontFamily: "'EB Garamond', serif", fontSize: 22, fontWeight: 300, color: uiPalette.ink }}>{metadata.author}</div>
        </Column>
      )
      break
    case 'half-title':
      page = (
        <Column top={220}>
          <div style={{ fontFamily: "'Cormorant Garamond', serif", fontSize: 36, fontWeight: 300, letterSpacing: '0.04em', color: uiPalette.ink, lineHeight: 1.2 }}>
            {metadata.title}
          </div>
        </Column>
      )
      break
    case 'copyright': {
      const lines = copyrightLines(metadata)
      page = (
        <Column top={180}>
          <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 12, fontFamily: "'EB Garamond', serif", fontSize: 13, lineHeight: 2, color: uiPalette.inkMid }}>
            {lines.map((line, i) => (
              <div
                key={i}
                style={
                  i === 2
                    ? { maxWidth: 420, margin: '12px 0' }
                    : line.startsWith('First Edition: ')
                      ? { marginTop: 12 }
                      : undefined
                }
              >
                {line}
              </div>
            ))}
          </div>
        </Column>
      )
      break
    }
    case 'toc':
      page = (
        <Column top={60}>
          <h1 style={{ fontFamily: "'Cormorant Garamond', serif", fontSize: 28, fontWeight: 400, color: uiPalette.ink, letterSpacing: '0.18em', textTransform: 'uppercase', margin: '0 0 8px' }}>
            Contents
          </h1>
          <div style={{ width: 60, height: 1, background: uiPalette.terracotta, margin: '0 auto 40px' }} />
          {bodyChapters.length === 0 ? (
            <div style={{ color: uiPalette.muted, fontStyle: 'italic' }}>No chapters yet.</div>
          ) : (
            <ul style={{ listStyle: 'none', margin: 0, padding: 0, textAlign: 'left', fontFamily: "'EB Garamond', serif", fontSize: 16, color: uiPalette.ink }}>
              {bodyChapters.map((c, i) => (
                <li key={c.id} style={{ display: 'flex', padding: '10px 0', borderBottom: `1px solid ${uiPalette.borderLight}` }}>
                  <span style={{ color: uiPalette.muted, fontSize: 13, minWidth: 24, marginRight: 12 }}>{twoDigits(i + 1)}</span>
                  {/* An untitled chapter is listed by its number, as the exports list it. */}
                  <span>{c.title || `Chapter ${i + 1}`}</span>
                </li>
              ))}
            </ul>
          )}
        </Column>
      )
      break
    default:
      return null
  }
  return (
    <div data-testid={`template-${templateId}`} style={frame}>
      {page}
    </div>
  )
}
