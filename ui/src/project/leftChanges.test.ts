import { beforeEach, describe, expect, it, vi } from 'vitest'

const bridge = vi.hoisted(() => ({ invoke: vi.fn() }))
vi.mock('../bridge', () => bridge)

import { LEAVE_DRAFT_KEY, LEAVE_OUTCOME_KEY, reportLeftChanges } from './leftChanges'
import { UNSEALED_TYPING_REFUSED } from './drafts'
import { restoreKeptState } from '../settings/keptState'
import { readSealed, storeSealed } from '../settings/sealedStorage'
import { resetUiStore, useUiStore } from '../stores/uiStore'

const told = () => useUiStore.getState().toast?.message ?? ''

const doc = (text: string) => JSON.stringify({ chapters: [{ id: 'c1', title: 'One', content: `<p>${text}</p>` }] })
// The commands asked, the back end's kept state (written a moment later) aside.
const names = () => bridge.invoke.mock.calls.map((c) => c[0]).filter((n) => n !== 'set_ui_state')

beforeEach(() => {
  localStorage.clear()
  bridge.invoke.mockReset()
  bridge.invoke.mockResolvedValue(null)
  resetUiStore()
})

describe('changes a closing page left behind', () => {
  it('names the copy the back end made of a leaving save, once', async () => {
    storeSealed(LEAVE_OUTCOME_KEY, JSON.stringify({ id: 'p1', path: '/b/Salt.bookproject', copy: '/b/Salt (unsaved changes x).bookproject' }))
    await reportLeftChanges()
    expect(told()).toContain('“Salt (unsaved changes x).bookproject”')
    expect(names()).toEqual([])
    expect(localStorage.getItem(LEAVE_OUTCOME_KEY)).toBeNull()
  })

  it('says nothing when the save went through', async () => {
    storeSealed(LEAVE_OUTCOME_KEY, JSON.stringify({ id: 'p1', saved: true }))
    await reportLeftChanges()
    expect(told()).toBe('')
  })

  // Anything that listens on the page's port later can write the page's storage: what is not
  // sealed with this user's key is not believed, and nothing of it is saved.
  it('refuses, unread and unsaved, a document kept in the clear, and names no copy it did not make', async () => {
    localStorage.setItem(LEAVE_DRAFT_KEY, JSON.stringify({ id: 'old-page', path: '/b/Salt.bookproject', title: 'The Salt Road', data: doc('PLANTED') }))
    localStorage.setItem(LEAVE_OUTCOME_KEY, JSON.stringify({ path: '/b/Salt.bookproject', copy: '/b/Salt (unsaved changes y).bookproject' }))
    await reportLeftChanges()
    expect(names()).toEqual([])
    expect(told()).toBe(UNSEALED_TYPING_REFUSED)
    expect(localStorage.getItem(LEAVE_DRAFT_KEY)).toBeNull()
    expect(localStorage.getItem(LEAVE_OUTCOME_KEY)).toBeNull()
  })
})

describe('kept state', () => {
  it('brings the back end\'s texts into the page sealed, and hands up only what the page sealed itself', async () => {
    storeSealed('folivra_writing_log', '[1]')
    localStorage.setItem('folivra_writing_settings', '{"dailyGoal":1}')
    localStorage.setItem('folivra_recent_projects', '[{"path":"/old"}]')
    bridge.invoke.mockImplementation(async (name: string) => (name === 'get_ui_state' ? { folivra_recent_projects: '[{"path":"/b/kept"}]' } : null))
    await restoreKeptState()
    expect(localStorage.getItem('folivra_recent_projects')).not.toContain('/b/kept')
    expect(readSealed('folivra_recent_projects')).toBe('[{"path":"/b/kept"}]')
    await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalledWith('set_ui_state', { key: 'folivra_writing_log', value: '[1]' }))
    expect(bridge.invoke).not.toHaveBeenCalledWith('set_ui_state', expect.objectContaining({ key: 'folivra_writing_settings' }))
    expect(localStorage.getItem('folivra_writing_settings')).toBeNull()
  })
})
