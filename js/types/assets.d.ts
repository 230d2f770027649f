// The files an app imports beside its code (fernwick build copies images and fonts next to the
// bundle; JSON and text go inside it).

/** An image: its file: URL beside the bundle, for `<Image src={…} />`. */
declare module '*.png' {
  const src: string;
  export default src;
}
declare module '*.jpg' {
  const src: string;
  export default src;
}
declare module '*.jpeg' {
  const src: string;
  export default src;
}
declare module '*.svg' {
  const src: string;
  export default src;
}
declare module '*.webp' {
  const src: string;
  export default src;
}
declare module '*.gif' {
  const src: string;
  export default src;
}

/** A font, registered with the views when imported: its family name, for `fontFamily`. */
declare module '*.ttf' {
  const family: string;
  export default family;
}
declare module '*.otf' {
  const family: string;
  export default family;
}

/** A text file's content. */
declare module '*.txt' {
  const text: string;
  export default text;
}
declare module '*.md' {
  const text: string;
  export default text;
}
