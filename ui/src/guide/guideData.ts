import type { TemplateId } from '../model/types'
import { normalizeTitle } from '../model/words'

export { normalizeTitle }

export interface GenreEntry {
  id: string
  name: string
  descriptor: string
}

export type SectionStatus = 'required' | 'recommended' | 'optional'

export interface GuideSection {
  id: string
  name: string
  type: 'front' | 'back'
  status: SectionStatus
  description: string
  templateId: TemplateId | null
}

export const guideGenres: readonly GenreEntry[] = [
  { id: 'literary-fiction', name: 'Literary Fiction', descriptor: 'Character-driven, language-focused' },
  { id: 'thriller-mystery', name: 'Thriller / Mystery', descriptor: 'Fast-paced, plot-driven' },
  { id: 'romance', name: 'Romance', descriptor: 'Relationship-focused, emotional arc' },
  { id: 'sci-fi-fantasy', name: 'Sci-Fi / Fantasy', descriptor: 'World-building, speculative' },
  { id: 'memoir', name: 'Memoir', descriptor: 'Personal, reflective, true story' },
  { id: 'self-help-business', name: 'Self-Help / Business', descriptor: 'Instructional, actionable' },
  { id: 'academic-nonfiction', name: 'Academic / Nonfiction', descriptor: 'Research, citations, formal' },
  { id: 'poetry', name: 'Poetry', descriptor: 'Collections, sequences, chapbooks' },
  { id: 'childrens', name: "Children's", descriptor: 'Picture books, middle grade, YA' },
]

const NAMES: Record<string, string> = {
  'half-title': 'Half Title',
  'title-page': 'Title Page',
  copyright: 'Copyright Page',
  toc: 'Table of Contents',
  dedication: 'Dedication',
  epigraph: 'Epigraph',
  ack: 'Acknowledgments',
  about: 'About the Author',
  'also-by': 'Also By',
  epilogue: 'Epilogue',
  map: 'Map',
  glossary: 'Glossary',
  'authors-note': "Author's Note",
  prologue: 'Prologue',
  foreword: 'Foreword',
  preface: 'Preface',
  introduction: 'Introduction',
  conclusion: 'Conclusion',
  appendix: 'Appendix',
  notes: 'Notes / References',
  index: 'Index',
  'list-figures': 'List of Figures',
  'notes-endnotes': 'Notes / Endnotes',
  bibliography: 'Bibliography',
  'notes-on-poems': 'Notes on the Poems',
  'about-illust': 'About the Illustrator',
}
const TEMPLATES = new Set(['half-title', 'title-page', 'copyright', 'toc'])
const D = {
  half: 'Just the book title, no author name',
  title: 'Title, subtitle, and author name',
  copyright: 'Legal info, ISBNs, publisher — auto-generated from metadata',
  toc: 'Auto-generated from chapter titles',
  brief: 'Brief dedication',
  bio: 'Author bio',
}

type Row = [id: string, type: 'f' | 'b', status: 'req' | 'rec' | 'opt', description: string]
const STATUS = { req: 'required', rec: 'recommended', opt: 'optional' } as const

const section = ([id, type, status, description]: Row): GuideSection => ({
  id,
  name: NAMES[id],
  type: type === 'f' ? 'front' : 'back',
  status: STATUS[status],
  description,
  templateId: TEMPLATES.has(id) ? (id as TemplateId) : null,
})

const ROWS: Record<string, Row[]> = {
  'literary-fiction': [
    ['half-title', 'f', 'opt', D.half],
    ['title-page', 'f', 'req', D.title],
    ['copyright', 'f', 'req', D.copyright],
    ['dedication', 'f', 'rec', 'A brief dedication — usually one or two lines'],
    ['epigraph', 'f', 'opt', 'A quote that sets the tone for the book'],
    ['toc', 'f', 'rec', D.toc],
    ['ack', 'b', 'rec', 'Thank the people who helped make this book happen'],
    ['about', 'b', 'rec', 'Author bio and optional photo'],
    ['also-by', 'b', 'opt', 'List of your other published books'],
  ],
  'thriller-mystery': [
    ['half-title', 'f', 'opt', D.half],
    ['title-page', 'f', 'req', D.title],
    ['copyright', 'f', 'req', D.copyright],
    ['dedication', 'f', 'opt', D.brief],
    ['epigraph', 'f', 'opt', 'A quote — common in thrillers to set mood'],
    ['toc', 'f', 'rec', D.toc],
    ['ack', 'b', 'opt', 'Usually brief for thrillers'],
    ['about', 'b', 'rec', D.bio],
    ['also-by', 'b', 'rec', 'Especially important for series — readers want the next book'],
  ],
  romance: [
    ['title-page', 'f', 'req', D.title],
    ['copyright', 'f', 'req', D.copyright],
    ['dedication', 'f', 'rec', 'Dedications are important to romance readers'],
    ['toc', 'f', 'opt', 'Some romance skips ToC — reader preference'],
    ['epilogue', 'b', 'rec', 'Romance readers love epilogues — the happily-ever-after payoff'],
    ['ack', 'b', 'opt', 'Thank your beta readers and critique partners'],
    ['about', 'b', 'rec', 'Author bio with social media links'],
    ['also-by', 'b', 'rec', 'Critical for series romance'],
  ],
  'sci-fi-fantasy': [
    ['title-page', 'f', 'req', D.title],
    ['copyright', 'f', 'req', D.copyright],
    ['dedication', 'f', 'opt', D.brief],
    ['epigraph', 'f', 'opt', "A quote from your world's lore can work well here"],
    ['map', 'f', 'opt', 'World map — insert as a full-page image'],
    ['toc', 'f', 'rec', D.toc],
    ['glossary', 'b', 'opt', 'Define invented terms, magic systems, or world-specific language'],
    ['ack', 'b', 'opt', 'Thank your world-building consultants'],
    ['about', 'b', 'rec', D.bio],
    ['also-by', 'b', 'rec', 'Essential for series'],
  ],
  memoir: [
    ['title-page', 'f', 'req', D.title],
    ['copyright', 'f', 'req', D.copyright],
    ['dedication', 'f', 'rec', 'Memoirs are deeply personal — dedications matter'],
    ['authors-note', 'f', 'rec', '"This is a work of memory..." — set expectations about accuracy'],
    ['epigraph', 'f', 'opt', 'A quote that frames the story'],
    ['prologue', 'f', 'opt', 'Sets the frame — where you are now before the story begins'],
    ['toc', 'f', 'opt', 'Some memoirs skip ToC — depends on structure'],
    ['epilogue', 'b', 'opt', 'Where are they now'],
    ['ack', 'b', 'rec', 'Usually extensive for memoir'],
    ['about', 'b', 'rec', D.bio],
    ['also-by', 'b', 'opt', 'If you have other books'],
  ],
  'self-help-business': [
    ['title-page', 'f', 'req', D.title],
    ['copyright', 'f', 'req', D.copyright],
    ['dedication', 'f', 'opt', D.brief],
    ['foreword', 'f', 'rec', 'Written by someone with authority in your field — adds credibility'],
    ['preface', 'f', 'opt', 'Why you wrote this book, your qualifications'],
    ['introduction', 'f', 'rec', 'Framework for the book — what the reader will learn and how'],
    ['toc', 'f', 'req', 'Essential for nonfiction — readers navigate by ToC'],
    ['conclusion', 'b', 'rec', 'Summary of key points and call to action'],
    ['appendix', 'b', 'opt', 'Worksheets, templates, additional resources'],
    ['notes', 'b', 'opt', 'Source citations, further reading'],
    ['ack', 'b', 'opt', 'Thank contributors and collaborators'],
    ['about', 'b', 'rec', 'Bio that establishes expertise and credibility'],
    ['index', 'b', 'opt', 'Expected in academic, rare in popular self-help'],
  ],
  'academic-nonfiction': [
    ['half-title', 'f', 'opt', D.half],
    ['title-page', 'f', 'req', 'Title, subtitle, author, institution'],
    ['copyright', 'f', 'req', D.copyright],
    ['dedication', 'f', 'opt', D.brief],
    ['foreword', 'f', 'opt', 'Written by a recognized expert'],
    ['preface', 'f', 'rec', 'Methodology, scope, and acknowledgment of limitations'],
    ['toc', 'f', 'req', 'Detailed ToC is expected in academic work'],
    ['list-figures', 'f', 'opt', 'If the book contains illustrations or diagrams'],
    ['appendix', 'b', 'rec', 'Supplementary data, methodologies, raw material'],
    ['notes-endnotes', 'b', 'rec', 'Numbered notes referenced from the body text'],
    ['bibliography', 'b', 'req', 'Complete list of works cited'],
    ['glossary', 'b', 'opt', 'Define technical terms'],
    ['index', 'b', 'req', 'Essential for academic books'],
    ['about', 'b', 'opt', 'Academic credentials, institutional affiliation'],
  ],
  poetry: [
    ['title-page', 'f', 'req', D.title],
    ['copyright', 'f', 'req', 'Legal info, credits for previously published poems'],
    ['dedication', 'f', 'opt', D.brief],
    ['epigraph', 'f', 'opt', 'A quote — often from another poet'],
    ['toc', 'f', 'rec', 'List of poem titles'],
    ['notes-on-poems', 'b', 'opt', 'Context, inspiration, or publication history for specific poems'],
    ['ack', 'b', 'rec', 'Credit journals/magazines where poems first appeared'],
    ['about', 'b', 'rec', 'Poet bio, awards, previous collections'],
    ['also-by', 'b', 'opt', 'Previous collections'],
  ],
  childrens: [
    ['title-page', 'f', 'req', 'Title, author, illustrator'],
    ['copyright', 'f', 'req', 'Legal info, illustrator credit, age range'],
    ['dedication', 'f', 'rec', "Brief and warm — often to the author's children"],
    ['about', 'b', 'rec', 'Friendly bio aimed at parents and young readers'],
    ['about-illust', 'b', 'opt', 'Illustrator bio — if different from the author'],
    ['also-by', 'b', 'opt', 'Other books in the series or by the author'],
  ],
}

export const guideSections: Readonly<Record<string, readonly GuideSection[]>> = Object.fromEntries(
  Object.entries(ROWS).map(([genre, rows]) => [genre, rows.map(section)]),
)

export const sectionsOfGenre = (genreId: string | null | undefined): readonly GuideSection[] =>
  (genreId && Object.hasOwn(guideSections, genreId) ? guideSections[genreId] : []) ?? []

// The form in which a chapter's title and a section's name are compared: spelling variants and
// the usual other names of a section ("Acknowledgements", "Contents", "Copyright") are one section.
const SECTION_VARIANTS: Readonly<Record<string, string>> = {
  acknowledgment: 'acknowledgments',
  acknowledgement: 'acknowledgments',
  acknowledgements: 'acknowledgments',
  copyright: 'copyright page',
  contents: 'table of contents',
  'half title page': 'half title',
  halftitle: 'half title',
  'about the writer': 'about the author',
  'author note': 'authors note',
  'note from the author': 'authors note',
  'a note from the author': 'authors note',
  dedications: 'dedication',
}

export function sectionKey(title: string): string {
  const t = normalizeTitle(title)
  if (t.startsWith('also by')) return 'also by'
  return SECTION_VARIANTS[t] ?? t
}

export function sectionNamesOfGenre(genreId: string | null | undefined): Set<string> {
  return new Set(sectionsOfGenre(genreId).map((s) => sectionKey(s.name)))
}
