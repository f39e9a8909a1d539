import { THEMES } from '../model/themes'
import { useThemeStore } from '../stores/themeStore'
import { uiPalette } from '../styles/palette'
import { PanelSectionTitle, firstFontFamily } from './widgets'

export function ThemesTab() {
  const activeId = useThemeStore((s) => s.activeThemeId)
  return (
    <div>
      <PanelSectionTitle text="Themes" />
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        {THEMES.map((t) => {
          const active = t.id === activeId
          return (
            <button
              key={t.id}
              type="button"
              data-testid={`theme-${t.id}`}
              aria-pressed={active}
              onClick={() => useThemeStore.getState().setTheme(t.id)}
              style={{
                textAlign: 'left',
                padding: '10px 12px',
                borderRadius: 8,
                border: `1px solid ${active ? uiPalette.terracotta : uiPalette.border}`,
                background: active ? uiPalette.parchment : uiPalette.parchmentLight,
                cursor: 'pointer',
              }}
            >
              <span
                style={{
                  display: 'block',
                  fontFamily: t.heading.family,
                  fontWeight: t.heading.weight,
                  textAlign: t.heading.align,
                  fontSize: 18,
                  color: uiPalette.ink,
                }}
              >
                {t.name}
              </span>
              <span style={{ display: 'block', fontSize: 12.5, color: uiPalette.inkMid, margin: '3px 0 6px' }}>{t.description}</span>
              <span style={{ display: 'flex', justifyContent: 'space-between', fontSize: 11, color: uiPalette.faint }}>
                <span>Body · {firstFontFamily(t.body.family)}</span>
                <span>Heading · {firstFontFamily(t.heading.family)}</span>
              </span>
            </button>
          )
        })}
      </div>
      <button
        type="button"
        disabled
        title="Coming in V2"
        style={{
          width: '100%',
          marginTop: 12,
          padding: '9px 0',
          borderRadius: 8,
          border: `1px dashed ${uiPalette.border}`,
          background: 'transparent',
          color: uiPalette.muted,
          cursor: 'not-allowed',
        }}
      >
        + Custom Theme
      </button>
    </div>
  )
}
