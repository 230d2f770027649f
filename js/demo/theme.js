// The demo's colours for the desktop's light and dark appearance.
import { useMediaQuery } from 'fernwick';

const light = {
  background: '#f6f7f9', sidebar: '#e9ecf1', card: '#ffffff', text: '#1d2330', muted: '#5b6475',
  border: '#d3d8e0', accent: '#2f5fd0', selected: '#d7e2fb', result: '#1a4d8f', error: '#b00020',
};
const dark = {
  background: '#1b1e24', sidebar: '#23272f', card: '#2a2f38', text: '#e8ebf0', muted: '#9aa3b2',
  border: '#3a404c', accent: '#7aa2ff', selected: '#33415e', result: '#9cc2ff', error: '#ff7b8a',
};

export function useTheme() {
  return useMediaQuery('(prefers-color-scheme: dark)') ? dark : light;
}
