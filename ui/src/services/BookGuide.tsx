import { useUiStore } from '../stores/uiStore'
import { layers } from '../styles/palette'
import { NOT_YET, ServiceDialog } from './ServiceDialog'

// The book-structure guide: alone on the "assembly" screen, or over the editor.
export function BookGuide() {
  const close = useUiStore((s) => s.closeBookGuide)
  return (
    <ServiceDialog title="Book Structure Guide" zIndex={layers.bookGuide} onClose={close} testId="book-guide">
      {NOT_YET}
    </ServiceDialog>
  )
}
