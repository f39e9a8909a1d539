import { useUiStore } from '../stores/uiStore'
import { layers } from '../styles/palette'
import { NOT_YET, ServiceDialog } from './ServiceDialog'

export function PublishModal() {
  const open = useUiStore((s) => s.publishModalOpen)
  const close = useUiStore((s) => s.closePublishModal)
  if (!open) return null
  return (
    <ServiceDialog title="Publish" zIndex={layers.dialog} onClose={close} testId="publish-dialog">
      {NOT_YET}
    </ServiceDialog>
  )
}
