import { create } from 'zustand'
import { DEFAULT_THEME_ID, isThemeId } from '../model/themes'
import { useProjectStore } from './projectStore'

export interface ThemeState {
  activeThemeId: string
  setTheme(id: string): void
}

export const useThemeStore = create<ThemeState>()((set) => ({
  activeThemeId: DEFAULT_THEME_ID,
  setTheme: (id) => {
    if (!isThemeId(id)) return
    set({ activeThemeId: id })
    // The theme is saved inside the project, so choosing one (even the same) is a change.
    useProjectStore.getState().markChanged()
  },
}))

export const themeStore = useThemeStore
