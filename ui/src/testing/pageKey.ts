// Every test page is served as the application serves its own: with the key that seals what the
// page keeps in its storage.
const key = btoa(String.fromCharCode(...Array.from({ length: 32 }, (_, i) => (i * 37 + 11) & 0xff)))
document.head.insertAdjacentHTML('beforeend', `<meta name="folivra-page-key" content="${key}">`)
