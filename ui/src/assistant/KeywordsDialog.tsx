import { copyToClipboard, stateColors } from '../publish/rows'
import { useProjectStore } from '../stores/projectStore'
import { showToast, useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'
import { loadServiceSettings } from '../settings/serviceSettings'
import { AssistantModalFrame, ButtonRow, DialogButton, ErrorView, GroupLabel, NoticeBox, SaveCloseButton, WaitingView } from './AssistantModalFrame'
import { useFlash } from './DescriptionDialog'
import { kKeywordAdvisoryLength, kKeywordSlots, useKeywordsFlow } from './keywordsFlow'

const tipText = 'Tip: Generate your book description first for more targeted keyword suggestions.'

function CopyIcon({ label, title, disabled, value }: { label: string; title: string; disabled: boolean; value: string }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={title}
      disabled={disabled}
      onClick={async () => {
        if (await copyToClipboard(value)) showToast('Copied to clipboard.')
      }}
      style={{ border: 'none', background: 'none', cursor: disabled ? 'default' : 'pointer', color: uiPalette.muted, opacity: disabled ? 0.4 : 1, fontSize: 14 }}
    >
      ⧉
    </button>
  )
}

export function KeywordsDialog() {
  const flow = useKeywordsFlow()
  const description = useProjectStore((s) => s.metadata.description) ?? ''
  const close = useUiStore((s) => s.closeAiModal)
  const [flash, setFlash] = useFlash()
  const noDescription = !description.trim()

  let body: React.ReactNode
  if (flow.phase === 'intro') {
    body = (
      <>
        {noDescription && (
          <div style={{ marginBottom: 10 }}>
            <NoticeBox>{tipText}</NoticeBox>
          </div>
        )}
        <p style={{ fontSize: 14.5, color: uiPalette.inkMid, marginTop: 0 }}>
          Folivri will read your manuscript, chapter titles, and description to suggest seven Amazon KDP keywords and two BISAC categories.
        </p>
        <ButtonRow>
          <DialogButton primary onClick={() => void flow.analyze()}>
            {flow.rows.length > 0 ? 'Regenerate Suggestions' : 'Analyze My Book'}
          </DialogButton>
        </ButtonRow>
      </>
    )
  } else if (flow.phase === 'generating') {
    body = <WaitingView title="Analyzing your book for keywords…" estimate="This usually takes 15–30 seconds." />
  } else if (flow.phase === 'error') {
    body = <ErrorView heading="Couldn't load suggestions." message={flow.error} onBack={flow.back} onRetry={() => void flow.analyze()} />
  } else {
    const filled = flow.rows.filter((r) => r.keyword.trim() !== '').length
    const ticked = flow.rows.filter((r) => r.checked).length
    const copySelected = async () => {
      const chosen = flow.selectedKeywords()
      if (chosen.length === 0) {
        showToast('No keywords selected.')
        return
      }
      await copyToClipboard(chosen.join(', '))
      setFlash('selected')
    }
    body = (
      <>
        {noDescription && <div style={{ fontSize: 13, color: uiPalette.muted }}>{tipText}</div>}
        <GroupLabel text="AMAZON KDP KEYWORDS" />
        <div style={{ fontSize: 12.5, color: uiPalette.muted, marginBottom: 6 }}>
          Amazon allows 7 keywords (each up to 50 characters). These can be phrases, not just single words.
        </div>
        {filled < kKeywordSlots && <div style={{ fontSize: 13, marginBottom: 6 }}>Only {filled} keywords suggested. You can add more manually.</div>}
        {flow.rows.map((row, i) => (
          <div key={i} data-testid="keyword-row" style={{ display: 'flex', gap: 8, alignItems: 'flex-start', margin: '6px 0' }}>
            <input type="checkbox" checked={row.checked} aria-label={`Keyword ${i + 1}`} onChange={() => flow.toggle(i)} style={{ marginTop: 8 }} />
            <div style={{ flex: 1 }}>
              <input
                value={row.keyword}
                placeholder="Add a keyword…"
                onChange={(e) => flow.setKeyword(i, e.target.value)}
                style={{ width: '100%', boxSizing: 'border-box', padding: '5px 8px', border: `1px solid ${uiPalette.border}`, borderRadius: 4, background: uiPalette.parchmentLight, fontFamily: fonts.ui, fontSize: 14 }}
              />
              <div
                style={{
                  fontSize: 11,
                  color: row.keyword.length > kKeywordAdvisoryLength ? stateColors.error : uiPalette.faint,
                  fontWeight: row.keyword.length > kKeywordAdvisoryLength ? 500 : 400,
                }}
              >
                {row.keyword.length}/{kKeywordAdvisoryLength}
              </div>
              {row.reasoning && <div style={{ fontSize: 12, fontStyle: 'italic', color: uiPalette.muted }}>{row.reasoning}</div>}
            </div>
            <CopyIcon label="Copy keyword" title="Copy this keyword" disabled={!row.keyword.trim()} value={row.keyword} />
          </div>
        ))}
        <ButtonRow>
          <DialogButton onClick={() => void copySelected()}>{flash === 'selected' ? 'Copied!' : 'Copy Selected'}</DialogButton>
          <span style={{ fontSize: 13, color: uiPalette.muted }}>
            {ticked} of {kKeywordSlots} selected
          </span>
        </ButtonRow>
        <GroupLabel text="BISAC CATEGORIES" />
        <div style={{ fontSize: 12.5, color: uiPalette.muted, marginBottom: 6 }}>Amazon maps these to browse categories. Pick 2 that best describe your book.</div>
        {flow.categories.map((c, i) => (
          <div key={i} data-testid="category-card" style={{ border: `1px solid ${uiPalette.border}`, borderRadius: 6, padding: '8px 12px', margin: '6px 0', display: 'flex', gap: 8 }}>
            <div style={{ flex: 1 }}>
              <div style={{ fontSize: 11, letterSpacing: '0.1em', color: uiPalette.muted }}>{c.bisac || '—'}</div>
              <div style={{ fontSize: 15, fontWeight: 500 }}>{c.name || '(no category name)'}</div>
              {c.reasoning && <div style={{ fontSize: 12.5, fontStyle: 'italic', color: uiPalette.inkMid }}>{c.reasoning}</div>}
            </div>
            <CopyIcon label="Copy BISAC code" title="Copy BISAC code" disabled={!c.bisac} value={c.bisac} />
          </div>
        ))}
        <div style={{ fontSize: 12.5, color: uiPalette.muted, marginTop: 6 }}>
          Verify these categories at {loadServiceSettings().sites.bisac} — BISAC codes update annually.
        </div>
        <ButtonRow>
          <DialogButton onClick={() => void flow.analyze()}>Regenerate</DialogButton>
          <SaveCloseButton saved={flow.saved} onClick={flow.save} />
        </ButtonRow>
      </>
    )
  }
  return (
    <AssistantModalFrame
      testId="ai-keywords"
      title="Keyword & Category Suggestions"
      subtitle="Folivri suggests the best keywords and categories for Amazon discoverability."
      width={640}
      onClose={close}
    >
      {body}
    </AssistantModalFrame>
  )
}
