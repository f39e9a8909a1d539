import { useEffect } from 'react'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { uiPalette } from '../styles/palette'
import { stateColors } from '../publish/rows'
import { AssistantModalFrame, ButtonRow, DialogButton, ErrorView, GroupLabel, SaveCloseButton, WaitingView } from './AssistantModalFrame'
import { choiceCardStyle } from './DescriptionDialog'
import { offeredReviewCategories, reviewProgressLabels } from './prompts'
import type { ReviewRating } from './review'
import { chapterForTitle, useReviewFlow } from './reviewFlow'

export const ratingBadge: Readonly<Record<ReviewRating, { color: string; background: string }>> = {
  Strong: { color: '#7a9a6a', background: 'rgba(122,154,106,0.12)' },
  Adequate: { color: '#c4953a', background: 'rgba(196,149,58,0.12)' },
  'Needs Work': { color: '#c07058', background: 'rgba(192,112,88,0.12)' },
}

export function ReviewDialog() {
  const flow = useReviewFlow()
  const genre = useProjectStore((s) => s.projectSettings.genre)
  // Re-rendered when chapters change, so chapter links follow renames and the trash.
  useProjectStore((s) => s.chapters)
  const close = useUiStore((s) => s.closeAiModal)

  useEffect(() => useReviewFlow.getState().syncOffered(genre), [genre])
  useEffect(() => {
    useReviewFlow.getState().opened()
    return () => useReviewFlow.getState().closed()
  }, [])

  let body: React.ReactNode
  if (flow.phase === 'configure') {
    const chosen = flow.chosen()
    body = (
      <>
        <GroupLabel text="Select what to review" />
        <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 }}>
          {offeredReviewCategories(genre).map((c) => {
            const on = flow.selected.includes(c.label)
            return (
              <button key={c.label} type="button" role="checkbox" aria-checked={on} onClick={() => flow.toggleCategory(c.label)} style={choiceCardStyle(on)}>
                <span style={{ marginRight: 6 }}>{on ? '☑' : '☐'}</span>
                <span style={{ fontWeight: on ? 500 : 400 }}>{c.label}</span>
                <div style={{ fontSize: 12, color: uiPalette.muted }}>{c.description}</div>
              </button>
            )
          })}
        </div>
        <p style={{ fontSize: 13, color: uiPalette.inkMid }}>This review analyzes your full manuscript. It usually takes 30–60 seconds.</p>
        {chosen.length === 0 && <div style={{ color: stateColors.error, fontSize: 13 }}>Select at least one category to review.</div>}
        <ButtonRow>
          <DialogButton primary disabled={chosen.length === 0} onClick={() => void flow.run()}>
            {flow.review ? 'Re-run Review' : 'Run Review'}
          </DialogButton>
        </ButtonRow>
      </>
    )
  } else if (flow.phase === 'generating') {
    body = (
      <WaitingView title="Reading and analyzing your manuscript…" estimate="">
        <div style={{ fontStyle: 'italic', fontSize: 13, color: uiPalette.inkMid, marginTop: 6 }}>{reviewProgressLabels[flow.progressIndex]}</div>
        {flow.longWait && <div style={{ fontSize: 13, color: uiPalette.muted, marginTop: 6 }}>Still analyzing — your manuscript is being carefully reviewed.</div>}
      </WaitingView>
    )
  } else if (flow.phase === 'error') {
    body = <ErrorView heading="Review failed." message={flow.error} onBack={flow.back} onRetry={() => void flow.run()} />
  } else if (flow.review) {
    const review = flow.review
    body = (
      <>
        {flow.truncated && <div style={{ fontSize: 13, marginBottom: 8 }}>Your manuscript was analyzed as a representative sample due to its length.</div>}
        <div style={{ fontStyle: 'italic', background: uiPalette.terracottaGlow, borderRadius: 6, padding: '10px 14px', fontSize: 14.5 }}>{review.overall_impression}</div>
        {review.top_three_priorities.length > 0 && (
          <>
            <div style={{ fontSize: 11, letterSpacing: '0.12em', textTransform: 'uppercase', color: uiPalette.terracotta, margin: '14px 0 6px' }}>Top Priorities</div>
            {review.top_three_priorities.slice(0, 3).map((p, i) => (
              <div key={i} style={{ display: 'flex', gap: 8, margin: '4px 0', fontSize: 14 }}>
                <span style={{ width: 20, height: 20, borderRadius: '50%', background: uiPalette.terracotta, color: '#fff', fontSize: 11, display: 'inline-flex', alignItems: 'center', justifyContent: 'center', flexShrink: 0 }}>
                  {i + 1}
                </span>
                {p}
              </div>
            ))}
          </>
        )}
        {review.categories.map((c, i) => {
          const open = flow.expanded.includes(i)
          return (
            <div key={i} data-testid="review-category" style={{ border: `1px solid ${uiPalette.border}`, borderRadius: 6, padding: '10px 14px', margin: '10px 0' }}>
              <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
                <span style={{ fontSize: 15, fontWeight: 500 }}>{c.name}</span>
                <span style={{ fontSize: 11, borderRadius: 10, padding: '1px 8px', ...ratingBadge[c.rating] }}>{c.rating}</span>
              </div>
              {c.summary && <div style={{ fontSize: 13.5, marginTop: 4 }}>{c.summary}</div>}
              {c.observations.length > 0 && (
                <button type="button" onClick={() => flow.toggleExpanded(i)} style={{ border: 'none', background: 'none', color: uiPalette.terracotta, cursor: 'pointer', padding: 0, marginTop: 4, fontFamily: 'inherit' }}>
                  {open ? 'Hide details' : `Show details (${c.observations.length})`}
                </button>
              )}
              {open &&
                c.observations.map((o, j) => (
                  <div key={j} style={{ marginTop: 8, fontSize: 13.5 }}>
                    {o.chapter &&
                      (chapterForTitle(o.chapter) ? (
                        <button type="button" onClick={() => flow.openChapter(o.chapter)} style={{ border: 'none', background: 'none', color: uiPalette.terracotta, cursor: 'pointer', padding: 0, fontFamily: 'inherit', fontWeight: 500 }}>
                          {o.chapter}
                        </button>
                      ) : (
                        <span style={{ color: uiPalette.muted }}>{o.chapter}</span>
                      ))}
                    <div>{o.observation}</div>
                    {o.suggestion && <div style={{ fontStyle: 'italic', borderLeft: `2px solid ${uiPalette.border}`, paddingLeft: 8, marginTop: 2 }}>{o.suggestion}</div>}
                  </div>
                ))}
            </div>
          )
        })}
        <ButtonRow>
          <DialogButton onClick={() => void flow.exportText()}>Export as Text</DialogButton>
          <DialogButton onClick={flow.rerun}>Re-run Review</DialogButton>
          <SaveCloseButton saved={flow.saved} onClick={flow.save} />
        </ButtonRow>
      </>
    )
  }
  return (
    <AssistantModalFrame
      testId="ai-review"
      title="Folivri Manuscript Review"
      subtitle="Developmental feedback on structure, pacing, and craft. A fast first pass — not a replacement for a human editor."
      width={720}
      onClose={close}
    >
      {body}
    </AssistantModalFrame>
  )
}
