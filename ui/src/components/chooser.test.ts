import { describe, expect, it } from 'vitest'
import { joinPath, matchesFilters, resolveTypedPath, splitPath, visibleEntry, withSaveExtension } from './chooserPaths'

const PROJECT = [{ name: 'Folivra Project', extensions: ['bookproject'] }]
const PICTURES = [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg'] }]

describe('file chooser paths', () => {
  it.each([
    ['/home/me/Documents/Folivra/Untitled.bookproject', '/home/me/Documents/Folivra', 'Untitled.bookproject'],
    ['/book.bookproject', '/', 'book.bookproject'],
    ['/home/me/', '/home/me', ''],
    ['Untitled.bookproject', null, 'Untitled.bookproject'],
    ['', null, ''],
  ])('split %j', (path, folder, name) => {
    expect(splitPath(path)).toEqual({ folder, name })
  })

  it.each([
    ['/home/me', 'a', '/home/me/a'],
    ['/', 'a', '/a'],
  ])('join %j and %j', (folder, name, path) => {
    expect(joinPath(folder, name)).toBe(path)
  })

  it.each([
    ['Book.bookproject', '/home/me/Documents/Book.bookproject'],
    ['  Book.bookproject  ', '/home/me/Documents/Book.bookproject'],
    ['Folivra/Book.bookproject', '/home/me/Documents/Folivra/Book.bookproject'],
    ['../Book.bookproject', '/home/me/Documents/../Book.bookproject'],
    ['/tmp/x.bookproject', '/tmp/x.bookproject'],
    ['~', '/home/me'],
    ['~/Desktop/x', '/home/me/Desktop/x'],
    ['~other/x', '/home/me/Documents/~other/x'],
    ['   ', null],
  ])('typed %j in Documents', (typed, path) => {
    expect(resolveTypedPath(typed, '/home/me/Documents', '/home/me')).toBe(path)
  })

  it.each([
    ['Book.bookproject', PROJECT, true],
    ['BOOK.BOOKPROJECT', PROJECT, true],
    ['Book.bookproject.bak', PROJECT, false],
    ['bookproject', PROJECT, false],
    ['cover.JPG', PICTURES, true],
    ['cover.gif', PICTURES, false],
    ['notes.txt', undefined, true],
    ['notes.txt', [], true],
    ['notes.txt', [{ name: 'All', extensions: ['*'] }], true],
  ])('%j under %j is offered: %s', (name, filters, offered) => {
    expect(matchesFilters(name, filters)).toBe(offered)
  })

  it.each([
    ['Salt Road', PROJECT, 'Salt Road.bookproject'],
    ['Salt Road.bookproject', PROJECT, 'Salt Road.bookproject'],
    ['Salt.Road', PROJECT, 'Salt.Road.bookproject'],
    ['cover', PICTURES, 'cover.png'],
    ['cover.jpeg', PICTURES, 'cover.jpeg'],
    ['notes', undefined, 'notes'],
    ['', PROJECT, ''],
  ])('saving %j under %j writes %j', (name, filters, saved) => {
    expect(withSaveExtension(name, filters)).toBe(saved)
  })

  it('hides dot files unless asked', () => {
    expect([visibleEntry('.config', false), visibleEntry('.config', true), visibleEntry('Documents', false)]).toEqual([false, true, true])
  })
})
