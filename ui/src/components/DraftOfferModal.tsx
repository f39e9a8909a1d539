import { useState } from 'react'
import { useUiStore } from '../stores/uiStore'
import { answerDraftOffer, offerText } from '../project/drafts'
import { accents } from '../styles/palette'
import { GuardModal, WarningHeading, primaryButton, secondaryButton } from './Modal'

// Typing that a page closed or crashed on before it was saved, newer than the file: the author
// opens it or lets it go. One offer at a time.
export function DraftOfferModal() {
  const draft = useUiStore((s) => s.draftOffers[0] ?? null)
  const [busy, setBusy] = useState(false)

  if (!draft) return null
  const answer = async (restore: boolean) => {
    if (busy) return
    setBusy(true)
    try {
      await answerDraftOffer(draft, restore)
    } finally {
      setBusy(false)
    }
  }
  return (
    <GuardModal width={500} label="Unsaved typing found">
      <div data-testid="draft-offer" data-saved-at={String(draft.savedAt)}>
        <WarningHeading title="Unsaved typing found">{offerText(draft)}</WarningHeading>
      </div>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 10, marginTop: 24, flexWrap: 'wrap' }}>
        <button type="button" disabled={busy} onClick={() => answer(false)} style={secondaryButton(accents.warning, busy)}>
          Discard
        </button>
        <button type="button" disabled={busy} onClick={() => answer(true)} style={primaryButton(busy)}>
          Open the Typing
        </button>
      </div>
    </GuardModal>
  )
}
