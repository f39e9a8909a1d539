// The four assistant dialogs, placed once at the application's root. Their state lives in
// their own stores, so closing one keeps everything it showed.
import { useUiStore } from '../stores/uiStore'
import { BlurbDialog } from './BlurbDialog'
import { DescriptionDialog } from './DescriptionDialog'
import { KeywordsDialog } from './KeywordsDialog'
import { ReviewDialog } from './ReviewDialog'

export function AssistantModals() {
  const kind = useUiStore((s) => s.aiModal)
  if (kind === 'description') return <DescriptionDialog />
  if (kind === 'blurb') return <BlurbDialog />
  if (kind === 'keywords') return <KeywordsDialog />
  if (kind === 'review') return <ReviewDialog />
  return null
}
