import type { BookMetadata, ChapterRecord } from './types'
import { BODY_SETTINGS, SETTINGS_DEFAULTS } from './chapters'
import { countWords } from './words'

// The book the project store holds before anything is created or opened. Every way into the
// editor replaces it, so it only needs to be a plausible book of the right shape.

const SCENE_BREAK = '<div class="scene-break" data-glyph="\u2726 \u2726 \u2726"></div>'

const paragraphs = (texts: string[]): string => texts.map((t) => (t === '*' ? SCENE_BREAK : `<p>${t}</p>`)).join('')

const CHAPTER_ONE = paragraphs([
  'The salt road began where the village ended, a pale ribbon of crushed shell that ran along the dunes and vanished into the haze. Mara had walked it every morning since she was old enough to carry a basket, and she knew each bend the way other children knew the rooms of their houses.',
  'That spring the road was quieter than it had ever been. The carts that once rattled down to the flats before dawn stood in their yards with their shafts propped on stones, and the men who drove them sat on doorsteps mending nets they no longer meant to use.',
  'Her grandmother said the sea was tired. Her father said the sea had nothing to do with it, that the buyers in the city had found cheaper salt in the south and would not come back. Mara listened to both of them and believed neither, because she had seen the lanterns.',
  'They moved on the far flats after dark, three or four at a time, too steady to be fishermen and too slow to be smugglers. Nobody else seemed to notice them. When she mentioned them at supper, her father set down his spoon and told her to keep away from the water at night.',
  '*',
  'On the first warm evening of the year she went anyway. She took the lamp from the shed, wrapped it in her coat so its glow would not show, and followed the road until the village lights were only a smudge behind her.',
  'The tide was out. The flats stretched away under the moon like a sheet of dull pewter, crossed by the shallow channels where the water lingered. Far out, where the channels met the sea, the lanterns were burning again.',
  'Mara crouched in the marram grass and watched them for a long time. Then, because she had come too far to turn back, she unwrapped the lamp, lit it with shaking fingers, and stepped down onto the sand.',
])

const CHAPTER_TWO = paragraphs([
  'The woman who met her on the flats wore a sailcloth coat and carried a surveyor\u2019s staff taller than she was. She did not seem surprised to see a girl alone at midnight, only curious, the way a heron is curious about a ripple.',
  '\u201cYou\u2019re from the village,\u201d she said. It was not a question. \u201cThe salt people.\u201d',
  'Mara admitted that she was. The woman nodded slowly and pointed her staff toward the lanterns, where two men were driving stakes into the sand and stretching a line between them.',
  '\u201cWe\u2019re measuring the ground,\u201d she said. \u201cThe harbour company wants a wall from the point to the river mouth. In ten years there will be no flats here, only still water and ships.\u201d',
  'Mara looked at the line of stakes and thought of the pans behind the dunes, the crystals her mother raked into heaps every August, the smell of the drying sheds. She tried to imagine still water in their place and could not.',
  '*',
  'She walked home the long way, along the top of the dunes, with the lamp dark in her hand. The village was asleep. Only her grandmother\u2019s window still showed a light, and when Mara slipped through the door the old woman was waiting by the stove.',
  '\u201cSo you saw them,\u201d her grandmother said, and poured two cups of tea as if she had known all along that there would be someone to share them with.',
])

const CHAPTER_THREE = paragraphs([
  'In the weeks that followed Mara learned that everyone had known. The men on the doorsteps had known, and the women at the pans, and the priest who said nothing from the pulpit. They had simply decided, each on their own, that a thing not spoken of might still not happen.',
  'Her grandmother had decided otherwise. She kept a tin box under her bed, and in the box were letters: from the harbour company, from a lawyer in the city, from a cousin who had sold his pans two winters ago and now wrote of nothing but regret.',
  '\u201cThey will offer money,\u201d she said, spreading the letters on the table. \u201cThey always offer money first. It is a fair price, too, for a thing nobody wants. The trick is to make them see that someone wants it.\u201d',
  'So they began. Mara wrote the letters, because her hand was steadier, and her grandmother told her what to say. They wrote to the newspaper, to the council, to the bishop, to a professor who had once come to study the birds of the flats and had left his card at the inn.',
  '*',
  'Most of the letters went unanswered. One came back with a note so polite that it took Mara three readings to understand it was a refusal. But at the end of June a small man with a leather case climbed down from the coach and asked the way to the salt road.',
  'He was the professor. He had kept the card, he said, because he had kept everything from that summer, and he had been waiting twenty years for a reason to come back.',
])

// Built once; the sample chapters share one modification time.
const SAMPLE_MODIFIED = new Date().toISOString()

function sampleChapter(
  id: string,
  title: string,
  type: ChapterRecord['type'],
  settings: ChapterRecord['settings'],
  content: string,
  templateId: ChapterRecord['templateId'],
): ChapterRecord {
  return {
    id,
    title,
    type,
    settings,
    content,
    images: [],
    wordCount: countWords(content),
    modified: SAMPLE_MODIFIED,
    trashed: false,
    trashedAt: null,
    templateId,
    notes: '',
    status: 'draft',
  }
}

export const SAMPLE_CHAPTERS: readonly ChapterRecord[] = Object.freeze([
  sampleChapter('fm-title', 'Title Page', 'front', { ...SETTINGS_DEFAULTS, startPage: 'recto' }, '', 'title-page'),
  sampleChapter('fm-copy', 'Copyright', 'front', { ...SETTINGS_DEFAULTS, startPage: 'verso' }, '', 'copyright'),
  sampleChapter('ch-1', 'The Lanterns on the Flats', 'body', { ...BODY_SETTINGS }, CHAPTER_ONE, null),
  sampleChapter('ch-2', 'The Surveyor', 'body', { ...BODY_SETTINGS }, CHAPTER_TWO, null),
  sampleChapter('ch-3', 'Letters in a Tin Box', 'body', { ...BODY_SETTINGS }, CHAPTER_THREE, null),
])

export const SAMPLE_ACTIVE_CHAPTER_ID = 'ch-1'

export function sampleMetadata(): BookMetadata {
  return {
    title: 'The Salt Road',
    subtitle: 'A Novel',
    author: 'Elena Marsh',
    publisher: 'Harbor Light Press',
    language: 'en-US',
    publicationDate: '2026-03-15',
    series: null,
    edition: '1',
    description: '',
    backCoverBlurb: null,
    keywords: [],
    bisacCodes: [],
    formats: {
      ebook: { isbn: '978-1-23456-789-7', description: null, price: null },
      paperback: { isbn: '978-1-23456-790-3', description: null, trimSize: '6x9', price: null, interiorColor: 'bwWhite' },
      hardcover: { isbn: null, description: null, trimSize: '6x9', price: null },
    },
    cover: null,
    aiReview: null,
    goodreadsTags: null,
  }
}
