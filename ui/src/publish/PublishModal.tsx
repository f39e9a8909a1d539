// The publishing helper: one tab per platform, each headed by the pre-upload checklist.
import type { PublishTab } from '../stores/uiStore'
import { useUiStore } from '../stores/uiStore'
import { useProjectStore } from '../stores/projectStore'
import { fonts, uiPalette } from '../styles/palette'
import { CloseButton, dialogBackdrop, useEscapeKey } from '../assistant/AssistantModalFrame'
import { exportRequestForTab, formatForTab, publishChecklist, publishTabs, runFix } from './checklist'
import type { PublishIssue } from './checklist'
import { D2dPage, GoodreadsPage, IngramSparkPage } from './OtherPages'
import { KdpEbookPage, KdpPaperbackPage } from './KdpPages'
import type { PageProps } from './KdpPages'
import { stateColors } from './rows'

const pages: Record<PublishTab, (props: PageProps) => React.JSX.Element> = {
  'kdp-ebook': KdpEbookPage,
  'kdp-paperback': KdpPaperbackPage,
  d2d: D2dPage,
  ingramspark: IngramSparkPage,
  goodreads: GoodreadsPage,
}

// The files each tab checks: the kdp EPUB, the D2D EPUB, the KDP paperback PDF, the PDF/X.
function useTabIssues(tab: PublishTab): PublishIssue[] {
  const metadata = useProjectStore((s) => s.metadata)
  const chapters = useProjectStore((s) => s.chapters)
  const kdpEpub = useProjectStore((s) => s.lastExportedEpub)
  const files = useProjectStore((s) => s.exportedFiles)
  const epub = tab === 'd2d' ? (files.epub.d2d ?? null) : kdpEpub
  const pdf = tab === 'ingramspark' ? (files.pdf.ingramspark ?? null) : (files.pdf['kdp-paperback'] ?? null)
  return publishChecklist(metadata, chapters, epub, pdf, formatForTab(tab))
}

function Checklist({ issues, tab }: { issues: PublishIssue[]; tab: PublishTab }) {
  if (issues.length === 0) return null
  const blocking = issues.some((i) => i.severity === 'error')
  const color = blocking ? stateColors.error : stateColors.warning
  return (
    <div
      data-testid="publish-checklist"
      style={{ border: `1px solid ${color}`, color, background: blocking ? 'rgba(192,112,88,0.06)' : 'rgba(196,149,58,0.06)', borderRadius: 6, padding: '10px 14px', marginBottom: 8 }}
    >
      <div style={{ fontSize: 11, letterSpacing: '0.12em', textTransform: 'uppercase', fontWeight: 500, marginBottom: 6 }}>
        {blocking ? 'Before you upload' : 'Recommended before uploading'}
      </div>
      {issues.map((issue) => (
        <div key={issue.id} data-testid={`issue-${issue.id}`} style={{ display: 'flex', gap: 8, alignItems: 'center', fontSize: 13, margin: '4px 0' }}>
          <span
            style={{
              fontSize: 10,
              letterSpacing: '0.08em',
              fontWeight: 600,
              color: '#fff',
              background: issue.severity === 'error' ? stateColors.error : stateColors.warning,
              borderRadius: 3,
              padding: '1px 5px',
            }}
          >
            {issue.severity === 'error' ? 'ERROR' : 'WARNING'}
          </span>
          <span style={{ flex: 1, color: uiPalette.ink }}>{issue.message}</span>
          <button
            type="button"
            onClick={() => runFix(issue.fix, exportRequestForTab(tab))}
            style={{ border: 'none', background: 'none', color: uiPalette.terracotta, cursor: 'pointer', fontSize: 13, fontFamily: 'inherit' }}
          >
            Fix →
          </button>
        </div>
      ))}
      {blocking && <div style={{ fontSize: 12.5, marginTop: 6 }}>Fix the issues above to see upload fields.</div>}
    </div>
  )
}

export function PublishModal() {
  const open = useUiStore((s) => s.publishModalOpen)
  const tab = useUiStore((s) => s.publishTab)
  const close = useUiStore((s) => s.closePublishModal)
  const setTab = useUiStore((s) => s.setPublishTab)
  const issues = useTabIssues(tab)

  useEscapeKey(open, close)

  if (!open) return null
  const Page = pages[tab]
  const blocking = issues.some((i) => i.severity === 'error')
  return (
    <div
      data-testid="publish-dialog"
      onClick={(e) => e.target === e.currentTarget && close()}
      style={{ ...dialogBackdrop, alignItems: 'center' }}
    >
      <div
        role="dialog"
        aria-label="Publish Your Book"
        style={{
          width: 760,
          maxWidth: '100vw',
          maxHeight: '88vh',
          display: 'flex',
          flexDirection: 'column',
          background: uiPalette.parchment,
          borderRadius: 12,
          border: `1px solid ${uiPalette.border}`,
          boxShadow: '0 24px 64px rgba(0,0,0,0.4)',
          position: 'relative',
        }}
      >
        <CloseButton onClose={close} />
        <div style={{ padding: '22px 28px 0' }}>
          <h2 style={{ margin: 0, fontFamily: fonts.display, fontSize: 26, fontWeight: 500, color: uiPalette.ink }}>Publish Your Book</h2>
          <div style={{ fontStyle: 'italic', color: uiPalette.muted, fontSize: 14, marginTop: 2 }}>Everything you need to upload to each platform, ready to copy.</div>
          <div role="tablist" style={{ display: 'flex', gap: 18, marginTop: 14, borderBottom: `1px solid ${uiPalette.border}` }}>
            {publishTabs.map((t) => (
              <button
                key={t.id}
                type="button"
                role="tab"
                aria-selected={t.id === tab}
                onClick={() => setTab(t.id)}
                style={{
                  border: 'none',
                  background: 'none',
                  padding: '8px 0',
                  cursor: 'pointer',
                  fontSize: 14,
                  fontFamily: fonts.ui,
                  color: t.id === tab ? uiPalette.ink : uiPalette.inkLight,
                  fontWeight: t.id === tab ? 500 : 400,
                  borderBottom: `2px solid ${t.id === tab ? uiPalette.terracotta : 'transparent'}`,
                  marginBottom: -1,
                }}
              >
                {t.label}
              </button>
            ))}
          </div>
        </div>
        <div style={{ overflowY: 'auto', padding: '16px 28px 24px' }}>
          <Checklist issues={issues} tab={tab} />
          {!blocking && <Page key={tab} onFixExport={() => runFix('export', exportRequestForTab(tab))} />}
        </div>
      </div>
    </div>
  )
}
