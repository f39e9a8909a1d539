import { useUiStore } from '../stores/uiStore'
import type { AiModal } from '../stores/uiStore'
import { layers } from '../styles/palette'
import { NOT_YET, ServiceDialog } from './ServiceDialog'

const TITLES: Record<AiModal, string> = {
  description: 'Book Description',
  blurb: 'Back-Cover Blurb',
  keywords: 'Keywords',
  review: 'Manuscript Review',
}

export function AiModals() {
  const kind = useUiStore((s) => s.aiModal)
  const close = useUiStore((s) => s.closeAiModal)
  if (!kind) return null
  return (
    <ServiceDialog title={TITLES[kind]} zIndex={layers.dialog} onClose={close}>
      {NOT_YET}
    </ServiceDialog>
  )
}
