import type { RightPanelTab } from '../stores/uiStore'
import { ThemesTab } from './ThemesTab'
import { ChapterSettingsTab } from './ChapterSettingsTab'
import { MetadataTab } from './MetadataTab'
import { AssistantTab } from '../assistant/AssistantTab'

export function SidePanelTab({ tab }: { tab: RightPanelTab }) {
  if (tab === 'theme') return <ThemesTab />
  if (tab === 'chapter') return <ChapterSettingsTab />
  if (tab === 'metadata') return <MetadataTab />
  return <AssistantTab />
}
