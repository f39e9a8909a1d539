import { describe, expect, it } from 'vitest'
import { chapter } from '../testing/fixtures'
import { chapterPlainText, kOmittedMarker, manuscriptOpening, parseJsonReply, sampleManuscript } from './manuscript'
import { blurbPrompt, cleanBlurbReply, descriptionPrompt, keywordsPrompt, reviewPrompt } from './prompts'
import { buildReview, isReviewShape, reviewText } from './review'
import { featureStatus, reviewedAgo } from './assistantStatus'

const textChapter = (id: string, length: number, over = {}) => chapter(id, { title: id, content: `<p>${'x'.repeat(length)}</p>`, ...over })

describe('manuscript samples', () => {
  it('sends a whole manuscript up to 100,000 code units and cuts the middle beyond', () => {
    // "--- a ---\n" is 10 code units.
    const exact = sampleManuscript([textChapter('a', 100_000 - 10)])
    expect([exact.text.length, exact.truncated]).toEqual([100_000, false])
    const over = sampleManuscript([textChapter('a', 100_001 - 10, { wordCount: 7 }), textChapter('t', 5, { trashed: true, wordCount: 9 })])
    expect(over.truncated).toBe(true)
    expect(over.text.length).toBe(80_000 + kOmittedMarker.length + 20_000)
    expect(over.totalWords).toBe(7)
  })

  it('joins chapter blocks, empty ones included, and keeps only body chapters', () => {
    const s = sampleManuscript([
      chapter('f', { title: 'Preface', type: 'front', content: '<p>front</p>' }),
      chapter('1', { title: 'One', content: '<h2>Head</h2><p>A&amp;B<br>line</p><img src="x.png">' }),
      chapter('2', { title: 'Two', content: '<p></p>' }),
    ])
    expect(s.text).toBe('--- One ---\nHead\n\nA&B\nline\n\n--- Two ---\n')
  })

  it('takes the opening up to the limit, leaving out a stub of 200 code units or less', () => {
    expect(manuscriptOpening(60_000, [textChapter('a', 59_900), textChapter('b', 5000)]).text).not.toContain('--- b ---')
    const opening = manuscriptOpening(60_000, [textChapter('a', 59_700), chapter('e', { content: '' }), textChapter('b', 5000, { wordCount: 3 })])
    expect(opening.text.endsWith(`--- b ---\n${'x'.repeat(300)}`)).toBe(true)
    expect(opening.totalWords).toBe(3)
  })

  it('drops all markup from a chapter', () => {
    expect(chapterPlainText('<ul><li>one</li><li>two</li></ul><blockquote>q</blockquote>')).toBe('one\n\ntwo\n\nq')
    expect(chapterPlainText('<p><img src="a"></p>')).toBe('')
    expect(chapterPlainText(undefined)).toBe('')
  })
})

describe('JSON in replies', () => {
  it.each([
    ['Sure! Here it is:\n```JSON\n{"a": [1, 2]}\n```\nHope that helps.', { a: [1, 2] }],
    ['```\n[{"k": "v"}]\n```', [{ k: 'v' }]],
    ['{"a": 1} and then {"b": 2}', undefined],
    ['no braces at all', undefined],
    ['', undefined],
  ])('%j', (content, value) => expect(parseJsonReply(content)).toEqual(value))
})

describe('prompts', () => {
  it('writes the description request for the chosen size and tone', () => {
    const lines = descriptionPrompt('', '', null, 'MS', 'playful', 400, 4000).split('\n')
    expect(lines[2]).toBe('Genre: Not specified')
    expect(lines[8]).toBe('Write a long book description (~400 words) in a playful tone. The description should:')
    expect(lines[17]).toBe('9. Keep under 4000 characters total')
    expect(lines).toHaveLength(20)
  })

  it('writes the blurb, keyword and review requests', () => {
    expect(blurbPrompt('T', 'A', 'memoir', '  ', 'S').split('\n')[6]).toBe('Not yet written.')
    const k = keywordsPrompt('T', 'A', null, '', [], 'S').split('\n')
    expect(k[4]).toBe('Description: Not yet written')
    expect(k[7]).toBe('(none)')
    expect(k.at(-1)).toBe('}')
    expect(k.filter((l) => l === '    { "keyword": "...", "reasoning": "..." },')).toHaveLength(6)
    const r = reviewPrompt('T', null, ['Pacing', 'Dialogue'], 'MS').split('\n')
    expect([r[1], r[4], r[8]]).toEqual(['Genre: General fiction', 'Pacing, Dialogue', 'MS'])
    expect(r).toHaveLength(41)
  })

  it('takes one quotation mark off each end of a blurb', () => {
    expect(cleanBlurbReply('"Quoted blurb."')).toBe('Quoted blurb.')
    expect(cleanBlurbReply('"Ends with a mark"\n')).toBe('Ends with a mark"')
  })
})

describe('review record', () => {
  const reply = {
    overall_impression: 'Good.',
    top_three_priorities: ['a', 'b', 'c', 'd', 'e'],
    categories: [
      { rating: 'Excellent', observations: [{ observation: 'Slow.' }, { chapter: 'Chapter 3', observation: 'Rushed.', suggestion: 'Expand.' }] },
      null,
    ],
  }

  it('normalises a reply and writes its text form', () => {
    expect(isReviewShape({ overall_impression: 'x' })).toBe(false)
    expect(isReviewShape({ overall_impression: 'x', categories: [] })).toBe(true)
    const review = buildReview(reply, new Date('2024-05-01T10:00:00.000Z'))
    expect(review.top_three_priorities).toEqual(['a', 'b', 'c'])
    expect(review.categories.map((c) => [c.name, c.rating])).toEqual([
      ['Category', 'Adequate'],
      ['Category', 'Adequate'],
    ])
    expect(review.reviewedAt).toBe('2024-05-01T10:00:00.000Z')
    const lines = reviewText(review, '', '').split('\n')
    expect(lines[1]).toBe(' by ')
    expect(lines.slice(8, 13)).toEqual(['TOP 3 PRIORITIES', '1. a', '2. b', '3. c', ''])
    expect(lines.slice(15, 22)).toEqual(['CATEGORY — Adequate', '', '  • Slow.', '', '  • Chapter 3: Rushed.', '    → Expand.', ''])
    expect(lines.at(-2)).toBe('-'.repeat(32))
    expect(lines.at(-1)).toBe('')
  })

  it('leaves out the priorities block when the reply has none', () => {
    const review = buildReview({ ...reply, top_three_priorities: 'first, second' })
    expect(reviewText(review, 'T', 'A')).not.toContain('TOP 3 PRIORITIES')
  })
})

describe('assistant tab status lines', () => {
  const now = Date.parse('2024-05-03T12:00:00.000Z')
  const none = { description: '', backCoverBlurb: null, keywords: [], bisacCodes: [], aiReview: null }

  it.each([
    [30_000, 'just now'],
    [-5_000, 'just now'],
    [59 * 60_000, '59m ago'],
    [5 * 3_600_000, '5h ago'],
    [25 * 3_600_000, '1 day ago'],
    [49 * 3_600_000, '2 days ago'],
  ])('a review %i ms old', (age, text) => expect(reviewedAgo(new Date(now - age).toISOString(), now)).toBe(text))

  it('tells what each feature has saved', () => {
    expect(reviewedAgo('garbage', now)).toBe('recently')
    expect(['description', 'keywords', 'blurb', 'review'].map((id) => featureStatus(id as 'blurb', none, now))).toEqual([null, null, null, null])
    expect(featureStatus('keywords', { ...none, keywords: ['a', 'b', 'c'] })).toBe('✓ Saved · 3 keywords · 0 categories')
    expect(featureStatus('keywords', { ...none, bisacCodes: ['X', 'Y'] })).toBe('✓ Saved · 0 keywords · 2 categories')
    expect(featureStatus('description', { ...none, description: `<p>${'a'.repeat(4100)}</p>` })).toBe(`✓ Saved · ${(4100).toLocaleString()} characters`)
    expect(featureStatus('blurb', { ...none, backCoverBlurb: '  one two\nthree ' })).toBe('✓ Saved · 3 words')
    const aiReview = { overall_impression: 'x', categories: [], top_three_priorities: [], reviewedAt: new Date(now - 59 * 60_000).toISOString() }
    expect(featureStatus('review', { ...none, aiReview }, now)).toBe('✓ Reviewed · 59m ago')
  })
})
