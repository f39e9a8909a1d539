import type { RightPanelTab } from '../stores/uiStore'
import { uiPalette } from '../styles/palette'
import { NOT_YET } from '../services/ServiceDialog'
import { ThemesTab } from './ThemesTab'
import { ChapterSettingsTab } from './ChapterSettingsTab'
import { MetadataTab } from './MetadataTab'

export function SidePanelTab({ tab }: { tab: RightPanelTab }) {
  if (tab === 'theme') return <ThemesTab />
  if (tab === 'chapter') return <ChapterSettingsTab />
  if (tab === 'metadata') return <MetadataTab />
  return <p style={{ color: uiPalette.muted, fontStyle: 'italic', fontSize: 13.5, margin: 0 }}>{NOT_YET}</p>
}
