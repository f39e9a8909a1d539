import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '../testing/render'

// The bridge's word on whether the back end answers, driven by the test.
const bridge = vi.hoisted(() => {
  const listeners = new Set<(answering: boolean) => void>()
  let answering = true
  return {
    backEndAnswering: () => answering,
    onBackEndAnswering: (l: (answering: boolean) => void) => (listeners.add(l), () => listeners.delete(l)),
    set(now: boolean) {
      answering = now
      for (const l of listeners) l(now)
    },
  }
})
vi.mock('../bridge', () => bridge)

import { BackEndWarning } from './BackEndWarning'
import { resetProjectStore, useProjectStore } from '../stores/projectStore'
import { resetUiStore, useUiStore } from '../stores/uiStore'

const shown = () => document.querySelector('[data-testid="back-end-warning"]')?.textContent ?? null
let unmount: () => void

beforeEach(() => {
  resetProjectStore()
  resetUiStore()
  bridge.set(true)
  unmount = mount(<BackEndWarning />)
})
afterEach(() => unmount())

describe('the lasting warning', () => {
  it('stands while the back end does not answer, and goes when it answers again', () => {
    expect(shown()).toBeNull()
    act(() => bridge.set(false))
    expect(shown()).toMatch(/^Folivra is not answering/)
    act(() => bridge.set(true))
    expect(shown()).toBeNull()
  })

  it('says why the typing is not kept while there is unsaved typing', () => {
    act(() => useUiStore.getState().setTypingNotKept('Could not keep the typing: the drafts store is full'))
    expect(shown()).toBeNull()
    act(() => useProjectStore.setState({ hasUnsavedChanges: true }))
    expect(shown()).toBe('Your typing since the last save is not being kept (the drafts store is full). Save to keep it.')
    act(() => useUiStore.getState().setTypingNotKept(null))
    expect(shown()).toBeNull()
  })
})
