import { useUiStore } from '../stores/uiStore'
import { layers } from '../styles/palette'
import { NOT_YET, ServiceDialog } from './ServiceDialog'

export function ExportModal() {
  const open = useUiStore((s) => s.exportModalOpen)
  const close = useUiStore((s) => s.closeExportModal)
  if (!open) return null
  return (
    <ServiceDialog title="Export" zIndex={layers.exportDialog} onClose={close} testId="export-dialog">
      {NOT_YET}
    </ServiceDialog>
  )
}
