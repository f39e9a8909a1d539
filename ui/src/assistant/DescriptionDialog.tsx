import { useEffect, useRef, useState } from 'react'
import { htmlToPlainText, sanitizeDescriptionHtml } from '../panels/description'
import { copyToClipboard, stateColors } from '../publish/rows'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'
import { groupDigits } from '../publish/listing'
import { AssistantModalFrame, ButtonRow, DialogButton, ErrorView, GroupLabel, SaveCloseButton, ShortManuscriptNotice, WaitingView } from './AssistantModalFrame'
import { kCopyFlashMs, plainLength, useDescriptionFlow } from './descriptionFlow'
import { descriptionLengths, descriptionTones, kDescriptionLimit } from './prompts'

function useFlash(): [string | null, (which: string) => void] {
  const [flash, setFlash] = useState<string | null>(null)
  useEffect(() => {
    if (!flash) return
    const t = setTimeout(() => setFlash(null), kCopyFlashMs)
    return () => clearTimeout(t)
  }, [flash])
  return [flash, setFlash]
}

export { useFlash }

export const choiceCardStyle = (chosen: boolean) => ({
  textAlign: 'left' as const,
  padding: '10px 12px',
  borderRadius: 6,
  border: `1.5px solid ${chosen ? uiPalette.terracotta : uiPalette.border}`,
  background: chosen ? uiPalette.terracottaGlow : uiPalette.parchmentLight,
  cursor: 'pointer',
  fontFamily: fonts.ui,
  color: uiPalette.ink,
})

export function DescriptionDialog() {
  const flow = useDescriptionFlow()
  const genre = useProjectStore((s) => s.projectSettings.genre)
  const close = useUiStore((s) => s.closeAiModal)
  const editor = useRef<HTMLDivElement>(null)
  const [flash, setFlash] = useFlash()

  useEffect(() => useDescriptionFlow.getState().opened(genre), [genre])

  const shownHtml = () => (flow.editing && editor.current ? sanitizeDescriptionHtml(editor.current.innerHTML) : flow.html)
  const copy = async (which: 'html' | 'text') => {
    const html = shownHtml()
    await copyToClipboard(which === 'html' ? html : htmlToPlainText(html))
    setFlash(which)
  }

  let body: React.ReactNode
  if (flow.phase === 'configure') {
    body = (
      <>
        <GroupLabel text="Select the tone" />
        <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 }}>
          {descriptionTones.map((t) => (
            <button key={t.id} type="button" aria-pressed={flow.tone === t.id} onClick={() => flow.setTone(t.id)} style={choiceCardStyle(flow.tone === t.id)}>
              <div style={{ fontWeight: 500, fontSize: 15 }}>{t.label}</div>
              <div style={{ fontSize: 13, color: uiPalette.inkMid }}>{t.blurb}</div>
              <div style={{ fontSize: 12, fontStyle: 'italic', color: uiPalette.muted }}>{t.bestFor}</div>
            </button>
          ))}
        </div>
        <GroupLabel text="Description length" />
        <div style={{ display: 'flex', gap: 8 }}>
          {descriptionLengths.map((l) => (
            <button key={l.id} type="button" aria-pressed={flow.length === l.id} onClick={() => flow.setLength(l.id)} style={choiceCardStyle(flow.length === l.id)}>
              {l.label}
            </button>
          ))}
        </div>
        <ButtonRow>
          <DialogButton primary onClick={() => void flow.generate(false)}>
            {flow.html ? 'Regenerate Description' : 'Generate Description'}
          </DialogButton>
        </ButtonRow>
      </>
    )
  } else if (flow.phase === 'short-confirm') {
    body = (
      <ShortManuscriptNotice
        words={flow.shortWords}
        advice="The description may not accurately reflect your book."
        adviceFirst={false}
        onCancel={flow.back}
        onForce={() => void flow.generate(true)}
      />
    )
  } else if (flow.phase === 'generating') {
    body = <WaitingView title="Writing your description…" estimate="This usually takes 10–20 seconds." />
  } else if (flow.phase === 'error') {
    body = <ErrorView heading="Generation failed." message={flow.error} onBack={flow.back} onRetry={() => void flow.generate(true)} />
  } else {
    const n = plainLength(flow.html)
    const over = n > kDescriptionLimit
    body = (
      <>
        {flow.truncated && <div style={{ fontSize: 13, marginBottom: 6 }}>Based on a representative sample of your manuscript (it's quite long!).</div>}
        {!genre && <div style={{ fontSize: 13, color: uiPalette.muted, marginBottom: 6 }}>Tip: Set your genre in the Book Structure Guide for more tailored results.</div>}
        {flow.editing ? (
          <div
            ref={editor}
            contentEditable
            suppressContentEditableWarning
            data-testid="description-editor"
            dangerouslySetInnerHTML={{ __html: flow.html }}
            style={descriptionBox(true)}
          />
        ) : (
          <div data-testid="description-result" dangerouslySetInnerHTML={{ __html: flow.html }} style={descriptionBox(false)} />
        )}
        <div style={{ display: 'flex', justifyContent: 'space-between', fontSize: 12.5, marginTop: 6 }}>
          <span style={over ? { color: stateColors.error, fontWeight: 500 } : { color: uiPalette.muted }}>
            {groupDigits(n)} / 4,000 characters{over && ' Exceeds Amazon\'s 4,000 character limit.'}
          </span>
          <button
            type="button"
            onClick={() => flow.setEditing(!flow.editing, flow.editing ? shownHtml() : undefined)}
            style={{ border: 'none', background: 'none', color: uiPalette.terracotta, cursor: 'pointer', fontFamily: 'inherit' }}
          >
            {flow.editing ? 'Preview' : 'Edit'}
          </button>
        </div>
        {over && (
          <ButtonRow>
            <DialogButton disabled={flow.shortening} onClick={() => void flow.shorten()}>
              {flow.shortening ? 'Shortening…' : 'Shorten'}
            </DialogButton>
          </ButtonRow>
        )}
        <ButtonRow>
          <DialogButton onClick={() => void copy('html')}>{flash === 'html' ? 'Copied!' : 'Copy HTML'}</DialogButton>
          <DialogButton onClick={() => void copy('text')}>{flash === 'text' ? 'Copied!' : 'Copy Text'}</DialogButton>
          <DialogButton onClick={flow.regenerate}>Regenerate</DialogButton>
          <SaveCloseButton saved={flow.saved} onClick={() => flow.save(shownHtml())} />
        </ButtonRow>
      </>
    )
  }
  return (
    <AssistantModalFrame
      testId="ai-description"
      title="Generate Book Description"
      subtitle="Folivri drafts a description from your manuscript, optimized for Amazon."
      width={620}
      onClose={close}
    >
      {body}
    </AssistantModalFrame>
  )
}

const descriptionBox = (editing: boolean) => ({
  fontFamily: fonts.ui,
  fontSize: 15,
  lineHeight: 1.55,
  minHeight: 120,
  border: `1px solid ${editing ? uiPalette.terracotta : uiPalette.border}`,
  borderRadius: 6,
  padding: '10px 12px',
  background: uiPalette.parchmentLight,
  color: uiPalette.ink,
  outline: 'none',
})
