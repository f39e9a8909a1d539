import { useEffect, useRef } from 'react'
import { copyToClipboard, stateColors } from '../publish/rows'
import { useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'
import { AssistantModalFrame, ButtonRow, DialogButton, ErrorView, SaveCloseButton, ShortManuscriptNotice, WaitingView } from './AssistantModalFrame'
import { useBlurbFlow } from './blurbFlow'
import { useFlash } from './DescriptionDialog'
import { countBlurbWords, kBlurbMaxWords } from './prompts'

// Paragraphs at blank lines; single line feeds inside one read as spaces.
export const blurbParagraphs = (text: string): string[] =>
  text
    .split(/\n\s*\n/)
    .map((p) => p.replace(/\n/g, ' ').trim())
    .filter((p) => p !== '')

export function BlurbDialog() {
  const flow = useBlurbFlow()
  const close = useUiStore((s) => s.closeAiModal)
  const area = useRef<HTMLTextAreaElement>(null)
  const [flash, setFlash] = useFlash()

  useEffect(() => {
    if (flow.editing) area.current?.focus()
  }, [flow.editing])

  let body: React.ReactNode
  if (flow.phase === 'intro') {
    body = (
      <>
        <p style={{ fontSize: 14.5, color: uiPalette.inkMid, marginTop: 0 }}>
          Folivri will draw on your manuscript (and Amazon description, if saved) to write a back-cover blurb in 100–150 words — one hook, one
          premise, one cliffhanger.
        </p>
        <ButtonRow>
          <DialogButton primary onClick={() => void flow.generate(false)}>
            {flow.blurb ? 'Regenerate Blurb' : 'Generate Blurb'}
          </DialogButton>
        </ButtonRow>
      </>
    )
  } else if (flow.phase === 'short-confirm') {
    body = (
      <ShortManuscriptNotice
        words={flow.shortWords}
        advice="The blurb may not accurately reflect your book."
        adviceFirst
        onCancel={flow.back}
        onForce={() => void flow.generate(true)}
      />
    )
  } else if (flow.phase === 'generating') {
    body = <WaitingView title="Writing your blurb…" estimate="This usually takes 5–10 seconds." />
  } else if (flow.phase === 'error') {
    body = <ErrorView heading="Generation failed." message={flow.error} onBack={flow.back} onRetry={() => void flow.generate(true)} />
  } else {
    const words = countBlurbWords(flow.editing ? flow.draft : flow.blurb)
    const over = words > kBlurbMaxWords
    body = (
      <>
        <div
          data-testid="blurb-cover"
          style={{
            width: 320,
            margin: '0 auto',
            background: uiPalette.dark,
            color: '#e8ddd0',
            fontFamily: fonts.ui,
            fontSize: 15,
            lineHeight: 1.7,
            textAlign: 'center',
            padding: '24px 22px',
            borderRadius: 4,
            boxSizing: 'border-box',
          }}
        >
          {flow.editing ? (
            <textarea
              ref={area}
              value={flow.draft}
              onChange={(e) => flow.setDraft(e.target.value)}
              style={{ width: '100%', minHeight: 220, resize: 'vertical', background: 'transparent', color: '#e8ddd0', border: '1px solid #6b5e50', fontFamily: 'inherit', fontSize: 15 }}
            />
          ) : (
            blurbParagraphs(flow.blurb).map((p, i) => (
              <p key={i} style={{ margin: '0 0 10px' }}>
                {p}
              </p>
            ))
          )}
        </div>
        <div style={{ textAlign: 'center', marginTop: 8, fontSize: 13, color: over ? stateColors.warning : uiPalette.muted, fontWeight: over ? 500 : 400 }}>
          {words} words{over && ` — slightly over the recommended ${kBlurbMaxWords}.`}
          {over && (
            <button
              type="button"
              disabled={flow.shortening}
              onClick={() => void flow.shorten()}
              style={{ marginLeft: 8, border: 'none', background: 'none', color: uiPalette.terracotta, cursor: 'pointer', fontFamily: 'inherit' }}
            >
              {flow.shortening ? 'Shortening…' : 'Shorten'}
            </button>
          )}
        </div>
        <ButtonRow>
          <DialogButton
            onClick={async () => {
              await copyToClipboard(flow.editing ? flow.draft : flow.blurb)
              setFlash('copy')
            }}
          >
            {flash === 'copy' ? 'Copied!' : 'Copy'}
          </DialogButton>
          <DialogButton onClick={() => void flow.regenerate()}>Regenerate</DialogButton>
          <DialogButton onClick={() => (flow.editing ? flow.stopEditing() : flow.startEditing())}>{flow.editing ? 'Preview' : 'Edit'}</DialogButton>
          <SaveCloseButton saved={flow.saved} onClick={flow.save} />
        </ButtonRow>
      </>
    )
  }
  return (
    <AssistantModalFrame
      testId="ai-blurb"
      title="Generate Back Cover Blurb"
      subtitle="For the back of your paperback. Shorter and punchier than your Amazon description."
      width={620}
      onClose={close}
    >
      {body}
    </AssistantModalFrame>
  )
}
